/*
 * Shared translation and debug-warning support for the module. The Qt variants convert their text
 * and pass through one lookup in the module's own context. Warnings take a source place, reduce
 * its compiler-supplied function signature and file path to short names, and hand these to the
 * host's message manager.
 */
#include "KvUiCollaborationCommon.h"

#include <algorithm>

#include "vorn/UiServices.h"

namespace kv {

namespace {
const wchar_t* const WarningOwner = L"KvUiCollaboration";
const wchar_t* const WarningDate = L"2026-12-27";
} // namespace

// Without a translator the source text itself is returned, so callers get usable text either way.
std::wstring KvTr(const std::wstring& sourceText)
{
    static const std::wstring context = KvModuleName;
    vorn::TranslatorManager* translator = vorn::TranslatorManager::Get();
    return translator ? translator->Translate(context, sourceText) : sourceText;
}

QString KvQTr(const QString& sourceText) { return QString::fromStdWString(KvTr(sourceText.toStdWString())); }

// Disambiguation and plural number are accepted for the call's shape but have no effect on the
// lookup.
QString KvUiTr(const char* sourceText, const char* /*disambiguation*/, int /*n*/)
{
    return KvQTr(QString::fromUtf8(sourceText));
}

namespace detail {

std::string FunctionNameOf(const char* prettyFunction)
{
    // "bool kv::A::B(int) const" -> "kv::A::B"; template arguments may hold
    // spaces and parentheses, so scan only at nesting depth zero.
    const std::string text(prettyFunction);
    int depth = 0;
    std::string::size_type open = std::string::npos;
    for (std::string::size_type i = 0; i < text.size() && open == std::string::npos; ++i)
    {
        const char c = text[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0)
            open = i;
    }
    if (open == std::string::npos)
        return text;
    // The second scan runs backwards from the parameter list, so '>' opens a nesting level and '<'
    // closes it. In "std::map<int, int> kv::A::B(int)" it stops at the space before "kv".
    depth = 0;
    std::string::size_type begin = 0;
    // The test comes before the decrement, so the unsigned index ends at 0 without wrapping. If no
    // space is found, as in "kv::A::A()", the name starts at 0.
    for (std::string::size_type i = open; i-- > 0;)
    {
        const char c = text[i];
        if (c == '>')
            ++depth;
        else if (c == '<' && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0)
        {
            begin = i + 1;
            break;
        }
    }
    return text.substr(begin, open - begin);
}

std::string SourceFileOf(const char* file)
{
    std::string name(file);
    const std::string::size_type slash = name.find_last_of('/');
    const std::string::size_type dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        name.erase(dot);
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

} // namespace detail

void ShowDebugWarn(const KvSourcePlace& place, const std::wstring& message)
{
    // Without a message manager the warning is dropped silently, so warning is possible at any
    // time.
    if (vorn::DebugMessageMgr* manager = vorn::DebugMessageMgr::GetDebugMessageMgr())
        manager->ShowDebugWarn(detail::SourceFileOf(place.File), place.Line,
                               detail::FunctionNameOf(place.PrettyFunction), message, WarningOwner, WarningDate);
}

} // namespace kv
