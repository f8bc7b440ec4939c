#pragma once

namespace kv {

// What every collaboration command runs before its own work: tells the
// platform who calls, stops on the platform's blocking message, and logs the
// user in. False means the command must stop.
bool RunCollabrationPrologue();

// The command destructors' share: the platform's application object, when
// there still is one, is released once per destroyed command.
void ReleaseCollabrationApplication();

} // namespace kv
