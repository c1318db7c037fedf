// The adapter over the host's streaming-protocol modules: binding by name,
// the ten creation values, entry forwarding (with the crossed slots 19/20)
// and the Destroy-then-release order.
#include <string>
#include <vector>

#include "frame/comm_protocol.h"
#include "frame_fixture.h"

namespace {

// Drives a wrapper made by CreateCommProtocol against a recording fake of the host's modules and
// judges it by the calls the fake logged. Make uses fixed values and stream 2, so a test can find
// the module-side object with InstanceForStream(2). Creation itself logs an acquire and a Create,
// so tests interested in later calls clear the log first. Dropping the last shared_ptr is what
// ends the instance and gives the module back.
class ProtocolAdapter : public FrameHost {
 protected:
  std::shared_ptr<INC_CommProtocol> Make(const std::string& name, uint32_t port = 554) {
    return CreateCommProtocol(name, 0x0100007Fu, 0x10040, "admin", "secret",
                              "rtsp://127.0.0.1/s0", port, 0, nullptr, 2, this);
  }
};

TEST_F(ProtocolAdapter, UnknownModuleGivesNullAndCallsNothingElse) {
  EXPECT_EQ(Make("SRT"), nullptr);
  // A failed acquire leaves nothing to give back, so neither a Create nor a release may follow it.
  EXPECT_EQ(modules_.CallNames(), (std::vector<std::string>{"SRT:acquire"}));
}

TEST_F(ProtocolAdapter, NoHooksYetGivesNull) {
  ::SetProtInt(nullptr, nullptr, nullptr);
  EXPECT_EQ(Make("RTSP"), nullptr);
  EXPECT_TRUE(modules_.Calls().empty());
}

TEST_F(ProtocolAdapter, CreateReceivesTheTenValuesInOrder) {
  // The port has bits above the low 16, so a cut to 16 bits would show up as 0x1234.
  auto p = Make("RTSP", 0xABCD1234u);
  ASSERT_NE(p, nullptr);
  const auto calls = modules_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "acquire");
  EXPECT_EQ(calls[1].op, "Create");
  ASSERT_EQ(calls[1].args.size(), 10u);
  // Indices 2 to 4 are the user, password and URL; they are compared as text through creation()
  // below.
  EXPECT_EQ(calls[1].args[0], 0x0100007Fu);
  EXPECT_EQ(calls[1].args[1], 0x10040u);
  EXPECT_EQ(calls[1].args[5], 0xABCD1234u);  // the wrapper passes the port on as given
  EXPECT_EQ(calls[1].args[6], 0u);
  EXPECT_EQ(calls[1].args[7], 0u);
  EXPECT_EQ(calls[1].args[8], 2u);
  EXPECT_EQ(calls[1].args[9], reinterpret_cast<NC_Word>(this));
  const auto inst = modules_.InstanceForStream(2);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->creation().user, "admin");
  EXPECT_EQ(inst->creation().password, "secret");
  EXPECT_EQ(inst->creation().url, "rtsp://127.0.0.1/s0");
}

TEST_F(ProtocolAdapter, DestroyThenReleaseWithTheAcquiredName) {
  auto p = Make("Web based");
  ASSERT_NE(p, nullptr);
  // The handle must be read now, because the instance is gone after the reset.
  const NC_Word handle = modules_.InstanceForStream(2)->handle();
  modules_.ClearCalls();
  p.reset();
  const auto calls = modules_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  // Destroy is an entry of the module, so the module has to stay acquired until that call is done.
  EXPECT_EQ(calls[0].op, "Destroy");
  EXPECT_EQ(calls[0].instance, handle);
  EXPECT_EQ(calls[1].op, "release");
  EXPECT_EQ(calls[1].module, "Web based");
  EXPECT_EQ(modules_.acquired("Web based"), 0);
  EXPECT_TRUE(modules_.LiveInstances().empty());
}

// One row: the wrapper method as trace label, the entry number it must reach, and the arguments
// expected after the handle.
struct SlotCase {
  const char* slot;
  int entry;
  std::vector<NC_Word> args;
};

TEST_F(ProtocolAdapter, EverySlotReachesItsEntryWithTheHandleFirst) {
  auto p = Make("RTSP");
  ASSERT_NE(p, nullptr);
  const NC_Word h = modules_.InstanceForStream(2)->handle();
  const auto noop = &CNetworkCamera::OnStreamNoop;
  const auto event = &CNetworkCamera::OnProtocolEvent;
  const NC_Word ctx = reinterpret_cast<NC_Word>(this);
  // Results other than 0 prove that the wrapper returns the module's answer and not a fixed value.
  modules_.Script(testhost::kEntryForceKeyFrame, 31);
  modules_.Script(testhost::kEntrySendMsg, 32);
  modules_.ClearCalls();
  // Rows are matched to calls by position, so they must stay in the order of the calls below.
  // Numbers do not always follow names: Op10 reaches entry 1, Op20 entry 19 and SetEventClbk entry
  // 20.
  const SlotCase expected[] = {
      {"Op1", 2, {}},           {"Op2", 3, {}},           {"Op3", 4, {}},
      {"Op4", 5, {}},           {"Connect", 6, {}},       {"SetToDisconnect", 7, {}},
      {"Disconnect", 8, {}},    {"ForceKeyFrame", 9, {}}, {"Op10", 1, {1, 2, 3}},
      {"Op13", 13, {4, 5}},     {"SetNoopClbk", 15, {reinterpret_cast<NC_Word>(noop), ctx}},
      {"SetEventClbk", 20, {reinterpret_cast<NC_Word>(event), ctx}},
      {"Op20", 19, {6, 7}},     {"IsConnected", 21, {}},  {"SendMsg", 22, {8, 9}},
      {"Op23", 23, {}},         {"Op24", 24, {10, 11}},
  };
  EXPECT_EQ(p->Op1(), 0);
  p->Op2();
  p->Op3();
  p->Op4();
  p->Connect();
  p->SetToDisconnect();
  p->Disconnect();
  EXPECT_EQ(p->ForceKeyFrame(), 31);
  p->Op10(1, 2, 3);
  p->Op13(4, 5);
  p->SetNoopClbk(noop, this);
  p->SetEventClbk(event, this);
  p->Op20(6, 7);
  p->IsConnected();
  EXPECT_EQ(p->SendMsg(8, 9), 32);
  p->Op23();
  p->Op24(10, 11);
  const auto calls = modules_.Calls();
  // Stops here on a mismatch, since the loop uses the call count to index the 17 expected rows.
  ASSERT_EQ(calls.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(expected[i].slot);
    EXPECT_EQ(calls[i].entry, expected[i].entry);
    EXPECT_EQ(calls[i].instance, h);
    EXPECT_EQ(calls[i].args, expected[i].args);
  }
}

TEST_F(ProtocolAdapter, ASecondSetProtIntReplacesAllThreeHooks) {
  auto p = Make("RTSP");
  ASSERT_NE(p, nullptr);
  // New hooks with another context: the earlier wrapper releases through them.
  struct Counter {
    static int32_t NC_STDCALL Release(void* context, const char* name) {
      static_cast<std::vector<std::string>*>(context)->push_back(name);
      return 0;
    }
    static const CommProtOps* NC_STDCALL Acquire(void*, const char*) { return nullptr; }
  };
  std::vector<std::string> released;
  ::SetProtInt(&released, &Counter::Acquire, &Counter::Release);
  EXPECT_EQ(Make("RTSP"), nullptr);  // the new acquire knows no module
  p.reset();
  // The wrapper was acquired through the old hooks, yet its release arrives at the new one with
  // the name it was acquired under.
  EXPECT_EQ(released, (std::vector<std::string>{"RTSP"}));
  // Destroy still reaches the first module, because the wrapper keeps calling the entries it got
  // at creation.
  EXPECT_EQ(modules_.CallNames({testhost::kEntryDestroy}), (std::vector<std::string>{"RTSP:Destroy"}));
}

}  // namespace
