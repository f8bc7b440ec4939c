#pragma once

#include <memory>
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

    const std::wstring& GetName() const { return m_name ? *m_name : Empty(); }
    bool IsValid() const { return m_name != nullptr; }

    friend bool operator==(const UniIdentity& a, const UniIdentity& b)
    {
        return a.m_name == b.m_name || a.GetName() == b.GetName();
    }
    friend bool operator!=(const UniIdentity& a, const UniIdentity& b) { return !(a == b); }
    friend bool operator<(const UniIdentity& a, const UniIdentity& b) { return a.GetName() < b.GetName(); }

private:
    explicit UniIdentity(const std::wstring& name)
        : m_name(name.empty() ? nullptr : std::make_shared<const std::wstring>(name))
    {
    }
    static const std::wstring& Empty()
    {
        static const std::wstring empty;
        return empty;
    }

    // Copies share the text: every parameter of a definition carries its
    // identity.
    std::shared_ptr<const std::wstring> m_name;
};

} // namespace vorn
