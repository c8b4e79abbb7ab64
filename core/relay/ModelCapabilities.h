#pragma once

namespace astrovane {

// What the program offers for a mount model; looked up from the model code, never asked from the mount.
struct ModelCapabilities {
  int wormTeeth = 999;
  bool altAzimuth = false;
  bool raEncoder = false;
  bool decEncoder = false;
  bool periodicErrorCorrection = false;
  bool searchZero = false;
  bool refraction = false;
  int sixthSpeed = 128;
  int primaryMaximumSpeed = 600;
  int secondaryMaximumSpeed = 600;
};

ModelCapabilities CapabilitiesForModel(int modelCode);

// Stores the model's capabilities in the shared mount status; the Alpaca telescope learns six of them
// from these keys ("MountASCOMMountType", "MountASCOMCanSearchZero",
// "MountASCOMRefractionEnabled", "Mount6thSpeed", "MountPrimaryAxisMaximumSpeed",
// "MountSecondaryAxisMaximumSpeed").
void ApplyMountModelCapabilities(int modelCode);

}  // namespace astrovane
