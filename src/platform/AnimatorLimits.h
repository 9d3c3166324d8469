#pragma once
// Bounds on the work one frame can ask of an animator, whatever content says: the graph refuses
// content past them, and playback holds to them too.

namespace hr {

constexpr float kMinStateLength = 0.001f; // seconds of one pass
constexpr float kMaxSpeed = 100.0f;       // a state's and an animator's multiplier
constexpr int kMaxPassesPerStep = 64;     // loop passes whose events fire in one frame

} // namespace hr
