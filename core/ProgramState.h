#pragma once
#include <atomic>

namespace astrovane::Fundamentals {

// Program-wide flags and numbers that several threads read.
inline std::atomic<int> LanguageIndex{0};        // 0 English, 1 Simplified Chinese
inline std::atomic<bool> ColorScheme{false};     // set as the last step of start-up
inline std::atomic<bool> ExitRequested{false};   // another instance runs
inline std::atomic<bool> RestartRequested{false};
inline std::atomic<int> FilterCount{0};

// Today's earth-orientation values (validated settings of the same names), read by the astronomy.
inline std::atomic<double> PolarMotionX{0.0};    // arcseconds
inline std::atomic<double> PolarMotionY{0.0};    // arcseconds
inline std::atomic<double> UT1MinusUTC{0.0};     // seconds

}  // namespace astrovane::Fundamentals
