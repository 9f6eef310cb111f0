// The host's read-only view of a description: what it reports, and how it answers bad questions.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/aax/AAX_CDescription.h"

namespace {

void Render(AAX_SRenderContext*) {}
IACFUnknown* Create() { return nullptr; }

// Each test gets a fresh description holding one effect with one component, both filled through
// the collection interface.
class DescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    description = AAX_CDescription::New();
    AAX_ICollection& collection = description->Collection();
    // Return codes are ignored in SetUp; CollectionTest covers them.
    collection.AddPackageName("Package");
    collection.SetManufacturerName("Maker");
    AAX_IEffectDescriptor* effect = collection.NewDescriptor();
    effect->AddName("Effect");
    effect->AddCategory(1);
    effect->AddProcPtr(&Create, AAX_eProcID_EffectParameters);
    AAX_IComponentDescriptor* c = effect->NewComponentDescriptor();
    c->AddAudioIn(AAX_eStemFormat_Stereo);
    c->AddAudioOut(AAX_eStemFormat_Stereo);
    c->AddAuxOutputStem(AAX_eStemFormat_Mono, "Output 2");
    c->AddMIDINode(AAX_eMIDINodeType_LocalInput, "A rather long MIDI node name", 1);
    AAX_IPropertyMap* map = c->NewPropertyMap();
    map->AddProperty(AAX_eProperty_InputStemFormat, AAX_eStemFormat_Stereo);
    map->AddProperty(AAX_eProperty_UsesRenderProc, 1);
    c->AddRenderProc(&Render, map);
    effect->AddComponent(c);
    collection.AddEffect("com.maker.aax.Effect", effect);
    // Set to an error code so the test can tell the stored value apart from a default success.
    description->SetDescribeResult(AAX_ERROR_DUPLICATE);
  }
  // A test that releases the description itself sets the pointer to null, so it is not released
  // twice.
  void TearDown() override {
    if (description) description->Release();
  }

  AAX_CDescription* description = nullptr;
};

TEST_F(DescriptionTest, ReportsTheRecordedDescription) {
  const AAX_IACFDescription& d = *description;
  AAX_Result result = 0;
  ASSERT_EQ(d.GetDescribeResult(&result), AAX_SUCCESS);
  EXPECT_EQ(result, AAX_ERROR_DUPLICATE);
  char text[64];
  ASSERT_EQ(d.GetEffectID(0, text, sizeof text), AAX_SUCCESS);
  EXPECT_STREQ(text, "com.maker.aax.Effect");
  AAX_SComponentSummary s{};
  ASSERT_EQ(d.GetComponentSummary(0, 0, &s), AAX_SUCCESS);
  EXPECT_EQ(s.inputStemFormat, AAX_eStemFormat_Stereo);
  EXPECT_EQ(s.numAuxOutputStems, 1);
  EXPECT_EQ(s.numMIDINodes, 1);
  EXPECT_EQ(s.numProperties, 2);
  EXPECT_EQ(s.hasRenderProc, 1);
  int32_t id = 0;
  int64_t value = 0;
  // Property index 1 is the second one added, UsesRenderProc, since insertion order is kept.
  ASSERT_EQ(d.GetComponentProperty(0, 0, 1, &id, &value), AAX_SUCCESS);
  EXPECT_EQ(id, AAX_eProperty_UsesRenderProc);
  EXPECT_EQ(value, 1);
  AAX_RenderProc proc = nullptr;
  ASSERT_EQ(d.GetComponentRenderProc(0, 0, &proc), AAX_SUCCESS);
  EXPECT_EQ(proc, &Render);
}

// Effect index 1 and component index 1 are one past the single entry, and property 2 is one past
// the two stored. Out-of-range indices give INVALID_ARGUMENT, null outputs give NULL_ARGUMENT, and
// a zero-length buffer is invalid.
TEST_F(DescriptionTest, BadQuestionsGetCodesNotCrashes) {
  const AAX_IACFDescription& d = *description;
  char text[64];
  int32_t count = 0;
  AAX_SComponentSummary s{};
  int32_t id = 0;
  int64_t value = 0;
  EXPECT_EQ(d.GetEffectID(1, text, sizeof text), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(d.GetEffectID(-1, text, sizeof text), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(d.GetNumComponents(2, &count), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(d.GetComponentSummary(0, 1, &s), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(d.GetComponentProperty(0, 0, 2, &id, &value), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(d.GetNumEffects(nullptr), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(d.GetComponentSummary(0, 0, nullptr), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(d.GetManufacturerName(nullptr, 8), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(d.GetManufacturerName(text, 0), AAX_ERROR_INVALID_ARGUMENT);
}

TEST_F(DescriptionTest, TextsThatDoNotFitAreCutAndSaySo) {
  AAX_EStemFormat format = 0;
  int32_t kind = 0;
  uint32_t mask = 0;
  char small[8];
  // Filled with 'x' so the checks show that a terminator was written.
  std::memset(small, 'x', sizeof small);
  // An 8-byte buffer holds 7 characters and the terminator. The cut text is still written, but the
  // call reports INVALID_ARGUMENT.
  EXPECT_EQ(description->GetComponentMIDINode(0, 0, 0, &kind, &mask, small, sizeof small), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(small, "A rathe");
  char exact[9];
  // "Output 2" has 8 characters, so 9 bytes fit it with its terminator exactly and the call
  // succeeds.
  EXPECT_EQ(description->GetComponentAuxOutputStem(0, 0, 0, &format, exact, sizeof exact), AAX_SUCCESS);
  EXPECT_STREQ(exact, "Output 2");
}

TEST_F(DescriptionTest, IsAReferenceCountedObjectOfTheModule) {
  const int32_t live = CACFUnknown::LiveObjectCount();
  void* asDescription = nullptr;
  ASSERT_EQ(description->QueryInterface(IID_IAAXDescriptionV1, &asDescription), ACF_OK);
  EXPECT_EQ(asDescription, static_cast<AAX_IACFDescription*>(description));
  // Preset to non-null, so the check below shows that a failed query clears the output.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(description->QueryInterface(IID_IACFClassFactory, &other), ACF_E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // The successful QueryInterface added a reference, so two releases are needed: the first leaves
  // 1 and the second frees the object.
  EXPECT_EQ(description->Release(), 1u);
  EXPECT_EQ(description->Release(), 0u);
  description = nullptr;
  // Freeing the description lowers the module's live object count by one.
  EXPECT_EQ(CACFUnknown::LiveObjectCount(), live - 1);
}

}  // namespace
