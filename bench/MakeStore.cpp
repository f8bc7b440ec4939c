// Writes a generated collaboration project store for measuring imports
// through kvhost:
//   make_store ELEMENTS OUT.json [--iterations N]
// The account is demo / demo123 (samples/demo-answers.json answers its
// login); N is its password's PBKDF2 iteration count.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "ProjectStore.h"
#include "wyd/sim/Platform.h"

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--iterations"))
    {
        std::cerr << "usage: make_store ELEMENTS OUT.json [--iterations N]\n";
        return 2;
    }
    char* end = nullptr;
    const unsigned long long elements = std::strtoull(argv[1], &end, 10);
    const int iterations = argc == 5 ? std::atoi(argv[4]) : 100000;
    if (*end || elements == 0)
    {
        std::cerr << "make_store: ELEMENTS must be a positive whole number\n";
        return 2;
    }
    const std::string entry = wyd::sim::Platform::MakePasswordEntry(kvbench::kProjectPassword, iterations);
    if (entry.empty())
    {
        std::cerr << "make_store: no password entry for " << iterations << " iterations\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << kvbench::MakeProjectStore(static_cast<std::size_t>(elements), entry);
    out.close();
    if (!out)
    {
        std::cerr << "make_store: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
