/*
 * Pins the result texts, numeric codes and device class names to fixed expected values, so that an
 * accidental edit to those tables fails here.
 */
#include "NCCommon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ResultCodes, TextsAreTheHostsByteForByte) {
  // Fatal on a mismatch, because the loop below indexes 16 entries.
  ASSERT_EQ(sizeof(NC_ResultText) / sizeof(NC_ResultText[0]), 16u);
  const size_t lengths[16] = {10, 12, 15, 12, 14, 12, 15, 19, 16, 18, 29, 26, 39, 24, 14, 29};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(std::strlen(NC_ResultText[i]), lengths[i]) << i;
  // The misspellings, and the double space before ZEP, are the expected text; correcting them in
  // the table breaks this test.
  EXPECT_STREQ(NC_ResultText[NC_SUCCESSFUL], "Succesfull");
  EXPECT_STREQ(NC_ResultText[NC_NOT_CONNECTED], "Not Connectd");
  EXPECT_STREQ(NC_ResultText[NC_ZEP_COMMUNICATION_ERROR], "Communication Error with  ZEP");
  EXPECT_STREQ(NC_ResultText[NC_PTZ_WAITING_SECOND_MOVE], "PTZ waiting for a second move");
}

TEST(ResultCodes, CodesOutsideTheTable) {
  // The table's last index is 15, so these codes must not be used to index it.
  EXPECT_EQ(NC_IMPORT_RUNNING, 16);
  EXPECT_EQ(NC_PROTOCOL_CONNECTED, 20);
  EXPECT_EQ(sizeof(NC_Result), 4u);
}

TEST(DeviceClasses, NamesInCodeOrder) {
  const char* expected[8] = {"Unknown", "Codec",     "Camera",     "NVR/VMS",
                             "Monitor", "I/O Board", "Fixed Dome", "PTZ Dome"};
  for (int i = 0; i < 8; ++i) EXPECT_STREQ(NC_DeviceClassName[i], expected[i]) << i;
  EXPECT_EQ(DC_PTZ_DOME, 7);
  EXPECT_EQ(NC_ENGINE_VERSION, 8);
}
