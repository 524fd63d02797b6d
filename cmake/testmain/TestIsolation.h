// Every test process runs sealed from the machine's user: its own empty home, config, data, cache
// and runtime folders, made before anything reads them and removed when the process ends. What a
// user of the suite has stored (the databases folder in the registry, settings, records of running
// programs) then changes no result, and nothing a test writes reaches the user's folders.
//
// Programs and test programs that a test starts inherit the folders, so they meet their peers in
// the same runtime folder. A test that wants a child to seal itself anew (as a fresh process of
// its own would) removes SUITE_TEST_SEALED from the child's environment.
#pragma once

namespace suite::test {

// The variable that marks a process (and its children) as sealed; it holds the folder's root.
inline constexpr const char* SealedVariable = "SUITE_TEST_SEALED";

// Seals this process unless it inherited a sealed environment. Call first thing in main.
void SealTestProcess();

} // namespace suite::test
