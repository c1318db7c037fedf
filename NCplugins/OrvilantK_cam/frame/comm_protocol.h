// One stream carried by a host streaming-protocol module.  INC_CommProtocol is
// the interface the device drives; CNC_CommProtWrap forwards each slot to one
// fixed entry of the module's table with the instance handle first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame/protocol_module.h"

class INC_CommProtocol {
 public:
  virtual ~INC_CommProtocol() = default;
  virtual int32_t Op1() = 0;
  virtual int32_t Op2() = 0;
  virtual int32_t Op3() = 0;
  virtual int32_t Op4() = 0;
  virtual int32_t Connect() = 0;
  virtual int32_t SetToDisconnect() = 0;
  virtual int32_t Disconnect() = 0;
  virtual int32_t ForceKeyFrame() = 0;
  virtual int32_t Op9() = 0;
  virtual int32_t Op10(NC_Word a, NC_Word b, NC_Word c) = 0;
  virtual int32_t SetVideoClbk(ProtVideoClbk cb, void* context) = 0;
  virtual int32_t SetAudioClbk(ProtAudioClbk cb, void* context) = 0;
  virtual int32_t Op13(NC_Word a, NC_Word b) = 0;
  virtual int32_t SetDomeDataClbk(ProtDomeDataClbk cb, void* context) = 0;
  virtual int32_t SetNoopClbk(ProtNoopClbk cb, void* context) = 0;
  virtual int32_t SetAlarmClbk(ProtAlarmClbk cb, ProtAlarmStateClbk stateCb, void* context) = 0;
  virtual int32_t SetAuxClbk(ProtAuxClbk cb, ProtAuxStateClbk stateCb, void* context) = 0;
  virtual int32_t SetConfigChangedClbk(ProtConfigChangedClbk cb, void* context) = 0;
  virtual int32_t SetEventClbk(ProtEventClbk cb, void* context) = 0;
  virtual int32_t Op20(NC_Word a, NC_Word b) = 0;
  virtual int32_t IsConnected() = 0;
  virtual int32_t SendMsg(NC_Word a, NC_Word b) = 0;
  virtual int32_t Op23() = 0;
  virtual int32_t Op24(NC_Word a, NC_Word b) = 0;
};

class CNC_CommProtWrap : public INC_CommProtocol {
 public:
  // Acquires the module's table through the current hooks and creates one
  // instance; m_ops stays null when the host has no such module (or gave
  // no hooks yet).
  CNC_CommProtWrap(std::string protocolName, uint32_t ipAddress, uint32_t flags, const char* user,
                   const char* password, const char* url, uint32_t videoPort, uint32_t reserved,
                   ProtFrameClbk frameCallback, uint32_t streamIndex, void* frameContext);
  // Destroys the instance, then hands the table back.
  ~CNC_CommProtWrap() override;
  CNC_CommProtWrap(const CNC_CommProtWrap&) = delete;
  CNC_CommProtWrap& operator=(const CNC_CommProtWrap&) = delete;

  bool IsBound() const { return m_ops != nullptr; }
  const std::string& ProtocolName() const { return m_protocolName; }

  int32_t Op1() override;
  int32_t Op2() override;
  int32_t Op3() override;
  int32_t Op4() override;
  int32_t Connect() override;
  int32_t SetToDisconnect() override;
  int32_t Disconnect() override;
  int32_t ForceKeyFrame() override;
  int32_t Op9() override;
  int32_t Op10(NC_Word a, NC_Word b, NC_Word c) override;
  int32_t SetVideoClbk(ProtVideoClbk cb, void* context) override;
  int32_t SetAudioClbk(ProtAudioClbk cb, void* context) override;
  int32_t Op13(NC_Word a, NC_Word b) override;
  int32_t SetDomeDataClbk(ProtDomeDataClbk cb, void* context) override;
  int32_t SetNoopClbk(ProtNoopClbk cb, void* context) override;
  int32_t SetAlarmClbk(ProtAlarmClbk cb, ProtAlarmStateClbk stateCb, void* context) override;
  int32_t SetAuxClbk(ProtAuxClbk cb, ProtAuxStateClbk stateCb, void* context) override;
  int32_t SetConfigChangedClbk(ProtConfigChangedClbk cb, void* context) override;
  // The module's event entry and its neighbour are crossed: this slot goes
  // to entry 20 and Op20 to entry 19.
  int32_t SetEventClbk(ProtEventClbk cb, void* context) override;
  int32_t Op20(NC_Word a, NC_Word b) override;
  int32_t IsConnected() override;
  int32_t SendMsg(NC_Word a, NC_Word b) override;
  int32_t Op23() override;
  int32_t Op24(NC_Word a, NC_Word b) override;

 private:
  std::string m_protocolName;
  const CommProtOps* m_ops = nullptr;
  NC_Word m_instance = 0;
};

// A bound wrapper over the host module protocolName, or null when the host
// has no module of that name or has not given its hooks yet.
std::shared_ptr<INC_CommProtocol> CreateCommProtocol(std::string protocolName, uint32_t ipAddress,
                                                     uint32_t flags, const char* user,
                                                     const char* password, const char* url,
                                                     uint32_t videoPort, uint32_t reserved,
                                                     ProtFrameClbk frameCallback,
                                                     uint32_t streamIndex, void* frameContext);
