#pragma once

#include <atomic>
#include <string>
#include <utility>

#include "vorn/VornExport.h"

namespace vorn {

// The host's identifier of built-in categories, parameter types and
// parameter definitions. A default-constructed identity is the empty one.
class VORN_API UniIdentity
{
public:
    UniIdentity() = default;
    UniIdentity(const UniIdentity& other) : m_rep(other.m_rep)
    {
        if (m_rep)
            m_rep->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    UniIdentity(UniIdentity&& other) noexcept : m_rep(std::exchange(other.m_rep, nullptr)) {}
    UniIdentity& operator=(const UniIdentity& other)
    {
        UniIdentity copy(other);
        std::swap(m_rep, copy.m_rep);
        return *this;
    }
    UniIdentity& operator=(UniIdentity&& other) noexcept
    {
        std::swap(m_rep, other.m_rep);
        return *this;
    }
    ~UniIdentity()
    {
        if (m_rep && m_rep->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_rep;
    }

    static UniIdentity Create(const std::wstring& name) { return UniIdentity(name); }

    const std::wstring& GetName() const { return m_rep ? m_rep->Name : Empty(); }
    bool IsValid() const { return m_rep != nullptr; }

    friend bool operator==(const UniIdentity& a, const UniIdentity& b)
    {
        return a.m_rep == b.m_rep || a.GetName() == b.GetName();
    }
    friend bool operator!=(const UniIdentity& a, const UniIdentity& b) { return !(a == b); }
    friend bool operator<(const UniIdentity& a, const UniIdentity& b) { return a.GetName() < b.GetName(); }

private:
    struct Rep
    {
        std::atomic<long> Refs{1};
        const std::wstring Name;
    };

    explicit UniIdentity(const std::wstring& name) : m_rep(name.empty() ? nullptr : new Rep{{1}, name}) {}
    static const std::wstring& Empty()
    {
        static const std::wstring empty;
        return empty;
    }

    // Copies share the text, counted: every parameter of a definition
    // carries its identity, in one pointer.
    Rep* m_rep = nullptr;
};

} // namespace vorn
