/*
 * Declares the identities of built-in element categories, the kind of value IElement::GetCategory
 * returns. The constants are only declared here, so each one used needs a single definition in a
 * source file.
 */
#pragma once

#include "vorn/UniIdentity.h"
#include "vorn/VornExport.h"

namespace vorn {

class VORN_API BuiltInCategoryUniIdentities
{
public:
    static const UniIdentity BICU_NEW_LEVEL_TYPE;
    static const UniIdentity BICU_BUILDING;
    static const UniIdentity BICU_LINK_DOCUMENT_ELEMENT;
    static const UniIdentity BICU_STRUCTURE_WALL_HOLE;
    static const UniIdentity BICU_FAMILY;
    static const UniIdentity BICU_INSTANCE_TYPE;
    static const UniIdentity BICU_COLLABORATION_ELEMENT;
};

} // namespace vorn
