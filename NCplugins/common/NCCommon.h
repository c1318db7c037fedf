// Vocabulary shared by both plug-ins and the host: result codes with their
// texts, device classes with their names, and the engine version.
#pragma once

#include <cstdint>

typedef int32_t NC_Result;

enum : NC_Result {
  NC_SUCCESSFUL = 0,
  NC_INVALID_DATA = 1,
  NC_NOT_IMPLEMENTED = 2,
  NC_NOT_CONNECTED = 3,
  NC_INTERNAL_ERROR = 4,
  NC_CAMERA_ERROR = 5,
  NC_INVALID_MESSAGE = 6,
  NC_COMMUNICATION_ERROR = 7,
  NC_TOO_MANY_CLIENTS = 8,
  NC_CONNECTION_REFUSED = 9,
  NC_ZEP_COMMUNICATION_ERROR = 10,
  NC_WRONG_CREDENTIALS = 11,
  NC_ZEP_WRONG_CREDENTIALS = 12,
  NC_CONNECTING_OTHER_CHANNEL = 13,
  NC_PROTOCOL_ERROR = 14,
  NC_PTZ_WAITING_SECOND_MOVE = 15,
  // Codes without a text.
  NC_IMPORT_RUNNING = 16,
  // A streaming module's "connected" answer, passed on by Connect as success.
  NC_PROTOCOL_CONNECTED = 20,
};

// The host's texts, spelling included ("Succesfull", "Not Connectd", two
// blanks before "ZEP").  Nothing in the plug-ins looks them up.
static const char* const NC_ResultText[16] = {
    "Succesfull",
    "Invalid Data",
    "Not Implemented",
    "Not Connectd",
    "Internal Error",
    "Camera Error",
    "Invalid Message",
    "Communication Error",
    "Too Many Clients",
    "Connection Refused",
    "Communication Error with  ZEP",
    "Wrong Username or Password",
    "Wrong Username or Password for ZEP auth",
    "Connecting other Channel",
    "Protocol error",
    "PTZ waiting for a second move",
};

typedef int32_t NC_DeviceClass;

enum : NC_DeviceClass {
  DC_UNKNOWN = 0,
  DC_CODEC = 1,
  DC_CAMERA = 2,
  DC_NVR_VMS = 3,
  DC_MONITOR = 4,
  DC_IO_BOARD = 5,
  DC_FIXED_DOME = 6,
  DC_PTZ_DOME = 7,
};

static const char* const NC_DeviceClassName[8] = {
    "Unknown", "Codec", "Camera", "NVR/VMS", "Monitor", "I/O Board", "Fixed Dome", "PTZ Dome",
};

// Reported by getEngineVersion of both plug-ins.
static const int32_t NC_ENGINE_VERSION = 8;
