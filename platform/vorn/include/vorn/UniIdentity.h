#pragma once

#include <string>

#include "vorn/VornExport.h"

namespace vorn {

// The host's identifier of built-in categories, parameter types and
// parameter definitions. A default-constructed identity is the empty one.
//
// Identities are few and live long (definitions, categories, types) while
// their copies are many (every parameter read carries one): each name is
// kept once for the whole process, so a copy is a plain pointer and two
// identities are equal exactly when they point at the same name.
class VORN_API UniIdentity
{
public:
    UniIdentity() = default;

    // Safe from any thread.
    static UniIdentity Create(const std::wstring& name);

    const std::wstring& GetName() const { return m_name ? *m_name : Empty(); }
    bool IsValid() const { return m_name != nullptr; }

    friend bool operator==(const UniIdentity& a, const UniIdentity& b) { return a.m_name == b.m_name; }
    friend bool operator!=(const UniIdentity& a, const UniIdentity& b) { return !(a == b); }
    friend bool operator<(const UniIdentity& a, const UniIdentity& b)
    {
        return a.m_name != b.m_name && a.GetName() < b.GetName();
    }

private:
    explicit UniIdentity(const std::wstring* name) : m_name(name) {}
    static const std::wstring& Empty()
    {
        static const std::wstring empty;
        return empty;
    }

    // The name as kept, never freed; null for the empty identity.
    const std::wstring* m_name = nullptr;
};

} // namespace vorn
