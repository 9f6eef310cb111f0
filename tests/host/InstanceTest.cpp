// Instances through the class factory: creation and its failures, the live-object count that decides
// unloading, the host parameters, the controller and rendering.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "host/Instance.h"
#include "host/Module.h"

using namespace tarnivo::host;

namespace {

// Each test gets its own HostServices and a freshly loaded FAKE_EFFECT module, and SetUp stops the
// test if the load fails. Members are destroyed in reverse order of declaration, so the module
// declared below services is torn down while services still exist.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadStatus status;
    module = Module::Load(FAKE_EFFECT, services, &status);
    ASSERT_TRUE(module) << status.message;
  }

  // Failure is only an expectation here, with the error text attached, so a null result comes back
  // to the caller. Each test therefore asserts on the returned pointer before using it.
  std::unique_ptr<Instance> Create(const InstanceConfig& config = {}) {
    std::string error;
    auto instance = Instance::Create(*module, config, &error);
    EXPECT_TRUE(instance) << error;
    return instance;
  }

  // Asks the factory of a procedure for an object; returns the factory's code.
  ACFRESULT CreateThrough(int32_t procId, const acfIID& iid, void** out) {
    // Uses effect 0 and passes no outer unknown. The factory is released whatever CreateInstance
    // returned, because a held factory counts as a live object and would make a later CanUnloadNow
    // check fail.
    IACFClassFactory* factory = nullptr;
    const ACFRESULT got = module->GetClassFactory(0, procId, &factory);
    if (got != ACF_OK) return got;
    const ACFRESULT result = factory->CreateInstance(nullptr, iid, out);
    factory->Release();
    return result;
  }

  HostServices services;
  std::unique_ptr<Module> module;
};

// The live-object count is shared by all instances of the module. Unloading becomes allowed again
// only when the last one is gone, not the first. Each instance also owns a distinct effect object.
TEST_F(InstanceTest, LiveInstancesKeepTheModuleLoaded) {
  EXPECT_TRUE(module->CanUnloadNow());
  auto first = Create();
  auto second = Create();
  ASSERT_TRUE(first && second);
  EXPECT_NE(&first->Effect(), &second->Effect());
  EXPECT_FALSE(module->CanUnloadNow());
  first.reset();
  EXPECT_FALSE(module->CanUnloadNow());
  second.reset();
  EXPECT_TRUE(module->CanUnloadNow());
}

// QueryInterface adds a reference to the same factory. The first Release therefore reports 1 and
// only the second reaches 0, and the module can unload only after that.
TEST_F(InstanceTest, AHeldFactoryCountsAsALiveObject) {
  IACFClassFactory* factory = nullptr;
  ASSERT_EQ(module->GetClassFactory(0, AAX_eProcID_EffectParameters, &factory), ACF_OK);
  EXPECT_FALSE(module->CanUnloadNow());
  void* asFactory = nullptr;
  ASSERT_EQ(factory->QueryInterface(IID_IACFClassFactory, &asFactory), ACF_OK);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(static_cast<IACFClassFactory*>(asFactory)->Release(), 0u);
  EXPECT_TRUE(module->CanUnloadNow());
}

// Covers three failures: the GUI procedure yields null, procedure 2 throws, and the parameters
// object lacks the GUI interface. The first two are reported as out of memory.
TEST_F(InstanceTest, CreationFailuresGiveCodesAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    int32_t procId;
    acfIID iid;
    ACFRESULT expected;
  } const cases[] = {
      {"a procedure that returns null", AAX_eProcID_EffectGUI, IID_IACFUnknown, ACF_E_OUTOFMEMORY},
      {"a procedure that throws", 2, IID_IACFUnknown, ACF_E_OUTOFMEMORY},
      {"an interface the object lacks", AAX_eProcID_EffectParameters, IID_IAAXEffectGUIV1, ACF_E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    // Seeded with a non-null value, so the check below proves that a failed creation writes null
    // rather than leaving the caller's value in place.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateThrough(c.procId, c.iid, &object), c.expected) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
    // Fails if a half-made object is still counted after any of the three failures.
    EXPECT_TRUE(module->CanUnloadNow()) << c.what << ": an object was left alive";
  }
  IACFClassFactory* factory = nullptr;
  ASSERT_EQ(module->GetClassFactory(0, AAX_eProcID_EffectParameters, &factory), ACF_OK);
  void* object = nullptr;
  // Passing the factory itself as the outer unknown asks for aggregation, which is refused. A null
  // out pointer is refused with the same code.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IACFUnknown*>(factory), IID_IACFUnknown, &object),
            ACF_E_INVALIDARG)
      << "aggregation is not offered";
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IACFUnknown, nullptr), ACF_E_INVALIDARG);
  factory->Release();
}

// A stem format that matches no component's setup record fails with a message naming the cause. An
// effect index past the single registered effect also fails. Neither failure leaves a live object
// behind.
TEST_F(InstanceTest, NoSetupRecordForTheConfigurationIsAnError) {
  InstanceConfig config;
  config.inputStemFormat = config.outputStemFormat = 0x00050005;  // five channels
  std::string error;
  EXPECT_EQ(Instance::Create(*module, config, &error), nullptr);
  EXPECT_NE(error.find("no setup record"), std::string::npos) << error;
  config = {};
  config.effectIndex = 3;
  EXPECT_EQ(Instance::Create(*module, config, &error), nullptr);
  EXPECT_TRUE(module->CanUnloadNow());
}

// There are three host parameters, in registration order: Gain, which is continuous and defaults
// to 0.5 normalized, shown as "0.0 dB"; Mode, with three steps and texts; and the master bypass,
// which is both flagged and reported by id.
TEST_F(InstanceTest, ListsTheHostParametersWithTheMasterBypassMarked) {
  auto instance = Create();
  ASSERT_TRUE(instance);
  std::vector<HostParameter> params;
  ASSERT_EQ(instance->ListParameters(&params), AAX_SUCCESS);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].id, "1");
  EXPECT_STREQ(params[0].info.name, "Gain");
  EXPECT_STREQ(params[0].info.label, "dB");
  EXPECT_EQ(params[0].defaultText, "0.0 dB");
  EXPECT_EQ(params[0].defaultNormalized, 0.5);
  EXPECT_EQ(params[0].info.kind, AAX_eParameterKind_Continuous);
  EXPECT_FALSE(params[0].isMasterBypass);
  EXPECT_EQ(params[1].info.numSteps, 3);
  ASSERT_EQ(params[1].info.numValueTexts, 3);
  EXPECT_STREQ(params[1].info.valueTexts[2].text, "Off");
  EXPECT_TRUE(params[2].isMasterBypass);
  EXPECT_EQ(instance->MasterBypassId(), "MasterBypass");
}

// Lookup accepts an id or a name, and an unknown one gives an empty id. Setting 6.0 dB on Gain
// reads back as 0.75 normalized, against its default of 0.0 dB at 0.5. A NaN is refused and leaves
// 0.75 stored.
TEST_F(InstanceTest, ParametersAreFoundAndSetByIdOrName) {
  auto instance = Create();
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance->FindParameterId("2"), "2");
  EXPECT_EQ(instance->FindParameterId("Mode"), "2");
  EXPECT_EQ(instance->FindParameterId("master bypass"), "MasterBypass");
  EXPECT_EQ(instance->FindParameterId("Nothing"), "");

  ASSERT_EQ(instance->SetReal("1", 6.0), AAX_SUCCESS);
  double n = 0.0;
  ASSERT_EQ(instance->GetNormalized("1", &n), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(n, 0.75);
  std::string text;
  ASSERT_EQ(instance->ValueText("1", n, &text), AAX_SUCCESS);
  EXPECT_EQ(text, "6.0 dB");
  EXPECT_EQ(instance->SetNormalized("1", std::nan("")), AAX_ERROR_INVALID_ARGUMENT);
  ASSERT_EQ(instance->GetNormalized("1", &n), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(n, 0.75) << "a value that is no number must not be stored";
  EXPECT_EQ(instance->SetNormalized("99", 0.5), AAX_ERROR_INVALID_PARAMETER_ID);
}

// The controller keeps what the plugin reported while it was being set up: the rate and stem
// format, a latency of 7 reported once, and one posted value of 1.0 for parameter "2". The
// instance holds the controller exactly once, and a negative latency is refused.
TEST_F(InstanceTest, ControllerRecordsWhatThePluginToldTheHost) {
  InstanceConfig config;
  config.sampleRate = 44100.0;
  config.inputStemFormat = config.outputStemFormat = AAX_eStemFormat_Mono;
  auto instance = Create(config);
  ASSERT_TRUE(instance);
  HostController& controller = instance->Controller();
  EXPECT_EQ(controller.SampleRate(), 44100.0);
  EXPECT_EQ(controller.InputStemFormat(), AAX_eStemFormat_Mono);
  EXPECT_EQ(controller.Latency(), 7);
  EXPECT_EQ(controller.LatencyReports(), 1);
  const auto posted = controller.PostedValues();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].parameterId, "2");
  EXPECT_EQ(posted[0].normalized, 1.0);
  EXPECT_EQ(controller.RefCount(), 1u) << "the instance holds its controller once";
  EXPECT_EQ(controller.SetSignalLatency(-1), AAX_ERROR_INVALID_ARGUMENT);
}

// A long session: the controller keeps the last value of each parameter, not every value posted.
TEST_F(InstanceTest, PostedValuesStayOneAParameterOverALongSession) {
  // Each of the 100000 posts cycles through ids 1 to 20. For id "2" the last post is i = 99981,
  // giving 981/1000. For id "20" it is i = 99999, giving 999/1000. The list is kept in order of
  // first post.
  auto instance = Create();
  ASSERT_TRUE(instance);
  HostController& controller = instance->Controller();
  for (int i = 0; i < 100000; ++i) {
    const std::string id = std::to_string(1 + i % 20);
    ASSERT_EQ(controller.PostSetValueRequest(id.c_str(), (i % 1000) / 1000.0), AAX_SUCCESS);
  }
  const auto posted = controller.PostedValues();
  ASSERT_EQ(posted.size(), 20u);
  EXPECT_EQ(posted[0].parameterId, "2") << "the one the instance posted when it was made comes first";
  EXPECT_EQ(posted[0].normalized, 981 / 1000.0);
  EXPECT_EQ(posted[19].parameterId, "20");
  EXPECT_EQ(posted[19].normalized, 999 / 1000.0);
}

// A gain of 20·log10(2) dB, about 6.02 dB, is a linear factor of 2, so every output sample is
// twice its input. Rendering refuses a stereo instance given one input, and also refuses a
// negative frame count.
TEST_F(InstanceTest, RendersThroughTheRecordsRenderProcedure) {
  auto instance = Create();
  ASSERT_TRUE(instance);
  ASSERT_EQ(instance->SetReal("1", 20.0 * std::log10(2.0)), AAX_SUCCESS);
  std::vector<float> left{1.0f, -0.5f, 0.25f}, right{0.5f, 0.0f, -1.0f}, outL(3), outR(3);
  const float* inputs[] = {left.data(), right.data()};
  float* outputs[] = {outL.data(), outR.data()};
  ASSERT_EQ(instance->Render(inputs, 2, outputs, 2, 3), AAX_SUCCESS);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(outL[i], 2.0f * left[i], 1e-5f);
    EXPECT_NEAR(outR[i], 2.0f * right[i], 1e-5f);
  }
  EXPECT_EQ(instance->Render(inputs, 1, outputs, 2, 3), AAX_ERROR_INVALID_ARGUMENT) << "stereo wants two inputs";
  EXPECT_EQ(instance->Render(inputs, 2, outputs, 2, -1), AAX_ERROR_INVALID_ARGUMENT);
}

// Each thread writes only its own slot, so the vector needs no lock. Creating and then destroying
// instances concurrently must leave the count back at zero.
TEST_F(InstanceTest, InstancesCreatedOnManyThreadsAreAllCounted) {
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<Instance>> instances(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { instances[static_cast<size_t>(t)] = Instance::Create(*module, {}, nullptr); });
  for (std::thread& t : threads) t.join();
  for (const auto& instance : instances) ASSERT_TRUE(instance);
  EXPECT_FALSE(module->CanUnloadNow());
  threads.clear();
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([&, t] { instances[static_cast<size_t>(t)].reset(); });
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(module->CanUnloadNow());
}

}  // namespace
