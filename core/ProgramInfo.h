#pragma once
#include <string>

namespace astrovane::Fundamentals {

// The program's version 10.0.0.0.
inline constexpr int kVersionMajor = 10;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionBuild = 0;

// major x 100 + minor x 10 + build (1000); 0 before start-up has computed it.
int ProgramVersion();
// "10.00"; "" before start-up.
std::string ProgramVersionText();
// Computes both (start-up step 3).
void ComputeProgramVersion();

}  // namespace astrovane::Fundamentals
