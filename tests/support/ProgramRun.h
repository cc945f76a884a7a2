#pragma once
// RunProgram: runs one of the built programs to its end (killed after _timeoutSeconds) with
// stdout and stderr captured, in the test's environment with _unset variables removed.
#include <string>
#include <vector>

namespace tessel_test {

struct ProgramResult {
    int Code = -1;  // exit status; -1 when killed or not exited normally
    std::string Stdout;
    std::string Stderr;
};

ProgramResult RunProgram(const std::string& _binary, const std::vector<std::string>& _arguments,
                         const std::vector<std::string>& _unset = {}, double _timeoutSeconds = 180);

} // namespace tessel_test
