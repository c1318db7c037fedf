// What the host reads as a device's information.
#pragma once

#include <string>

// The five device-information texts, in the order GetDeviceInformation copies them.
struct DeviceInfoTexts {
  std::string vendor;
  std::string model;
  std::string firmware;
  std::string serial;
  std::string info;  // the JSON device description
};
