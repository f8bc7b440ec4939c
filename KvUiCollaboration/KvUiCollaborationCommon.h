#pragma once

// Helpers every part of the add-in uses: translation in the module's context
// and developer warnings.

#include <string>

#include <QString>

namespace kv {

// The command-registration module and the translation context.
inline const wchar_t* const KvModuleName = L"KvUiCollaboration";

// The host's translation of a source text.
std::wstring KvTr(const std::wstring& sourceText);
QString KvQTr(const QString& sourceText);
// Called by the designer forms' retranslateUi (uic -tr); the form's own
// context is replaced by the module's.
QString KvUiTr(const char* sourceText, const char* disambiguation = nullptr, int n = -1);

// Where in the source a warning arises.
struct KvSourcePlace
{
    const char* File;
    int Line;
    const char* PrettyFunction;
};

// A warning for the developers through the host's debug-message manager,
// naming the function of `place`.
void ShowDebugWarn(const KvSourcePlace& place, const std::wstring& message);

namespace detail {
// The qualified function name out of a compiler's pretty function signature.
std::string FunctionNameOf(const char* prettyFunction);
// The source file as warnings name it: the add-in's relative path without
// its extension, in the host's separators ("Convertor\\KvCollabrationBeamConvertor").
// The build gives __FILE__ relative to the add-in's folder.
std::string SourceFileOf(const char* file);
} // namespace detail

} // namespace kv

#define KV_HERE (::kv::KvSourcePlace{__FILE__, __LINE__, __PRETTY_FUNCTION__})
#define KV_DEBUG_WARN(message) ::kv::ShowDebugWarn(KV_HERE, (message))
