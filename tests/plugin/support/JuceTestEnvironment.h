#pragma once
// The framework's GUI support for in-process processor tests: initialised
// once for the test binary, with the test thread as the message thread, so
// timers run while a test spins the message loop.
namespace vk::test {

// Runs the message loop on the calling (message) thread for `ms`.
void runMessageLoop(int ms);

} // namespace vk::test
