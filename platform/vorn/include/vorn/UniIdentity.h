#pragma once

#include <string>

#include "vorn/VornExport.h"

namespace vorn {

// The host's identifier of built-in categories, parameter types and
// parameter definitions. A default-constructed identity is the empty one.
class VORN_API UniIdentity
{
public:
    UniIdentity() = default;
    static UniIdentity Create(const std::wstring& name) { return UniIdentity(name); }

    const std::wstring& GetName() const { return m_name; }
    bool IsValid() const { return !m_name.empty(); }

    friend bool operator==(const UniIdentity& a, const UniIdentity& b) { return a.m_name == b.m_name; }
    friend bool operator!=(const UniIdentity& a, const UniIdentity& b) { return a.m_name != b.m_name; }
    friend bool operator<(const UniIdentity& a, const UniIdentity& b) { return a.m_name < b.m_name; }

private:
    explicit UniIdentity(std::wstring name) : m_name(std::move(name)) {}

    std::wstring m_name;
};

} // namespace vorn
