// Feeds arbitrary bytes to kvhost's reader of answers files: a user's file
// must be read or refused with a place, never crash the host.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Answers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    kvhost::Answers answers;
    answers.HostMessageBoxes = {9};
    QString error;
    if (kvhost::ParseAnswers(text, answers, error))
    {
        for (const kvhost::Step& step : answers.Steps)
            if (step.Dialog.isEmpty())
                __builtin_trap(); // every step names its dialog
    }
    else if (error.isEmpty() || answers.HostMessageBoxes.size() != 1 || !answers.Steps.empty())
        __builtin_trap(); // a refusal says why and leaves the answers alone
    return 0;
}
