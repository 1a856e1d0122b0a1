#pragma once

// Per-computer settings of the fingerprint reader (key "vmSoft", read with ReadLocal).
namespace client::localkeys {

// A folder here makes the simulated reader take its finger images from it (see
// fingerprint/README.md); the reader library reads it itself.
inline constexpr char kFpReaderSim[] = "FpReaderSim";
// The comparison level 1 (loosest) .. 5 (strictest); 3 when unset.
inline constexpr char kFpLevel[] = "FpLevel";

}  // namespace client::localkeys
