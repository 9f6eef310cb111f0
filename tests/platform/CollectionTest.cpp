// The description recorder: what it keeps, in which order, and how it refuses misuse.
#include <gtest/gtest.h>

#include <functional>

#include "platform/aax/AAX_CCollection.h"

namespace {

// Stub procedures whose addresses alone identify what the recorder stored.
void Render(AAX_SRenderContext*) {}
void OtherRender(AAX_SRenderContext*) {}
IACFUnknown* Create() { return nullptr; }

TEST(Collection, KeepsWhatWasAddedInOrder) {
  AAX_CCollection collection;
  // Every later descriptor hangs off this collection. The second test relies on objects from
  // another collection being told apart.
  AAX_IEffectDescriptor* effect = collection.NewDescriptor();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->AddName("Long Name"), AAX_SUCCESS);
  EXPECT_EQ(effect->AddName("Short"), AAX_SUCCESS);
  EXPECT_EQ(effect->AddCategory(1), AAX_SUCCESS);
  EXPECT_EQ(effect->AddProcPtr(&Create, AAX_eProcID_EffectGUI), AAX_SUCCESS);
  EXPECT_EQ(effect->AddProcPtr(&Create, AAX_eProcID_EffectParameters), AAX_SUCCESS);

  // Created but never passed to AddComponent. The size check below shows that creating a component
  // does not record it.
  AAX_IComponentDescriptor* unused = effect->NewComponentDescriptor();
  AAX_IComponentDescriptor* component = effect->NewComponentDescriptor();
  ASSERT_TRUE(unused && component);
  AAX_IPropertyMap* properties = component->NewPropertyMap();
  ASSERT_NE(properties, nullptr);
  // Properties are kept in insertion order, not sorted by ID: 52 stays before 11.
  EXPECT_EQ(properties->AddProperty(52, 2), AAX_SUCCESS);
  EXPECT_EQ(properties->AddProperty(11, 7), AAX_SUCCESS);
  EXPECT_EQ(component->AddRenderProc(&Render, properties), AAX_SUCCESS);
  EXPECT_EQ(effect->AddComponent(component), AAX_SUCCESS);
  EXPECT_EQ(collection.AddEffect("com.maker.aax.Effect", effect), AAX_SUCCESS);
  EXPECT_EQ(collection.SetManufacturerName("Maker"), AAX_SUCCESS);
  // The package version must come back unchanged through PackageVersion.
  EXPECT_EQ(collection.SetPackageVersion(0x00020000), AAX_SUCCESS);

  ASSERT_EQ(collection.Effects().size(), 1u);
  const AAX_CEffectDescriptor& recorded = *collection.Effects()[0].descriptor;
  EXPECT_EQ(recorded.Names(), (std::vector<std::string>{"Long Name", "Short"}));
  ASSERT_EQ(recorded.Procs().size(), 2u);
  EXPECT_EQ(recorded.Procs()[0].procId, AAX_eProcID_EffectGUI);
  // FindProc looks a procedure up by its ID; an ID never added, like 5, yields null.
  EXPECT_EQ(recorded.FindProc(AAX_eProcID_EffectParameters), &Create);
  EXPECT_EQ(recorded.FindProc(5), nullptr);
  // Only the component that was added is a setup record.
  ASSERT_EQ(recorded.Components().size(), 1u);
  const AAX_CComponentDescriptor& c = *recorded.Components()[0];
  EXPECT_EQ(c.RenderProc(), &Render);
  EXPECT_EQ(c.RenderProperties()->Properties(), (std::vector<std::pair<int32_t, int64_t>>{{52, 2}, {11, 7}}));
  // A component given no audio input reports none, and its input stem format stays
  // AAX_eStemFormat_None.
  EXPECT_FALSE(c.HasAudioIn());
  EXPECT_EQ(c.InputStemFormat(), AAX_eStemFormat_None);
  EXPECT_EQ(collection.ManufacturerName(), "Maker");
  EXPECT_EQ(collection.PackageVersion(), 0x00020000u);
}

// Each refused call must return its own code and leave the record as it was. The assertions after
// the loop check that.
TEST(Collection, RefusesMisuseAndKeepsTheRecordAsItWas) {
  // The second collection supplies the foreign effect, component and map that the first must
  // reject.
  AAX_CCollection collection, other;
  AAX_IEffectDescriptor* effect = collection.NewDescriptor();
  AAX_IEffectDescriptor* foreignEffect = other.NewDescriptor();
  AAX_IComponentDescriptor* c = effect->NewComponentDescriptor();
  AAX_IComponentDescriptor* foreignComponent = foreignEffect->NewComponentDescriptor();
  AAX_IPropertyMap* map = c->NewPropertyMap();
  AAX_IPropertyMap* foreignMap = foreignComponent->NewPropertyMap();
  // Holds 1 twice, so the first three entries contain a duplicate while the first two do not.
  const AAX_CTypeID meters[] = {1, 2, 1};

  // Each step runs in order; the ones marked first succeed, so the later ones are duplicates.
  struct Step {
    const char* what;
    std::function<AAX_Result()> call;
    AAX_Result expected;
  };
  // The steps share state, so their order is part of the test. For example, "same category" is a
  // duplicate only because "first category" ran before it.
  const std::vector<Step> steps{
      {"null name", [&] { return effect->AddName(nullptr); }, AAX_ERROR_NULL_ARGUMENT},
      {"empty name", [&] { return effect->AddName(""); }, AAX_ERROR_INVALID_ARGUMENT},
      {"no category", [&] { return effect->AddCategory(0); }, AAX_ERROR_INVALID_ARGUMENT},
      {"first category", [&] { return effect->AddCategory(1); }, AAX_SUCCESS},
      {"same category", [&] { return effect->AddCategory(1); }, AAX_ERROR_DUPLICATE},
      {"null procedure", [&] { return effect->AddProcPtr(nullptr, AAX_eProcID_EffectParameters); },
       AAX_ERROR_NULL_ARGUMENT},
      {"first procedure", [&] { return effect->AddProcPtr(&Create, AAX_eProcID_EffectParameters); }, AAX_SUCCESS},
      {"same procedure ID", [&] { return effect->AddProcPtr(&Create, AAX_eProcID_EffectParameters); },
       AAX_ERROR_DUPLICATE},
      {"no stem format", [&] { return c->AddAudioIn(AAX_eStemFormat_None); }, AAX_ERROR_INVALID_ARGUMENT},
      {"zero channels", [&] { return c->AddAudioOut(0x00010000); }, AAX_ERROR_INVALID_ARGUMENT},
      {"audio in", [&] { return c->AddAudioIn(AAX_eStemFormat_Mono); }, AAX_SUCCESS},
      {"audio in again", [&] { return c->AddAudioIn(AAX_eStemFormat_Stereo); }, AAX_ERROR_DUPLICATE},
      {"unnamed aux stem", [&] { return c->AddAuxOutputStem(AAX_eStemFormat_Mono, nullptr); }, AAX_ERROR_NULL_ARGUMENT},
      {"side chain", [&] { return c->AddSideChainIn(); }, AAX_SUCCESS},
      {"side chain again", [&] { return c->AddSideChainIn(); }, AAX_ERROR_DUPLICATE},
      {"unnamed MIDI node", [&] { return c->AddMIDINode(AAX_eMIDINodeType_LocalInput, nullptr, 1); },
       AAX_ERROR_NULL_ARGUMENT},
      {"unknown MIDI kind", [&] { return c->AddMIDINode(static_cast<AAX_EMIDINodeType>(9), "x", 1); },
       AAX_ERROR_INVALID_ARGUMENT},
      {"transport", [&] { return c->AddMIDINode(AAX_eMIDINodeType_Transport, "Transport", 0xFFFF); }, AAX_SUCCESS},
      {"second transport", [&] { return c->AddMIDINode(AAX_eMIDINodeType_Transport, "Transport", 0xFFFF); },
       AAX_ERROR_DUPLICATE},
      {"input nodes may share a name", [&] { return c->AddMIDINode(AAX_eMIDINodeType_LocalInput, "In", 1); },
       AAX_SUCCESS},
      {"input nodes may share a name", [&] { return c->AddMIDINode(AAX_eMIDINodeType_LocalInput, "In", 1); },
       AAX_SUCCESS},
      {"negative meter count", [&] { return c->AddMeters(meters, -1); }, AAX_ERROR_INVALID_ARGUMENT},
      {"null meters", [&] { return c->AddMeters(nullptr, 2); }, AAX_ERROR_NULL_ARGUMENT},
      {"a meter twice", [&] { return c->AddMeters(meters, 3); }, AAX_ERROR_DUPLICATE},
      {"meters", [&] { return c->AddMeters(meters, 2); }, AAX_SUCCESS},
      {"meters again", [&] { return c->AddMeters(meters, 1); }, AAX_ERROR_DUPLICATE},
      {"no private data", [&] { return c->AddPrivateData(0); }, AAX_ERROR_INVALID_ARGUMENT},
      {"property", [&] { return map->AddProperty(11, 1); }, AAX_SUCCESS},
      {"same property", [&] { return map->AddProperty(11, 2); }, AAX_ERROR_DUPLICATE},
      {"null render procedure", [&] { return c->AddRenderProc(nullptr, map); }, AAX_ERROR_NULL_ARGUMENT},
      {"render without properties", [&] { return c->AddRenderProc(&Render, nullptr); }, AAX_ERROR_NULL_ARGUMENT},
      {"another component's map", [&] { return c->AddRenderProc(&Render, foreignMap); }, AAX_ERROR_INVALID_ARGUMENT},
      {"render procedure", [&] { return c->AddRenderProc(&Render, map); }, AAX_SUCCESS},
      {"second render procedure", [&] { return c->AddRenderProc(&OtherRender, map); }, AAX_ERROR_DUPLICATE},
      {"null component", [&] { return effect->AddComponent(nullptr); }, AAX_ERROR_NULL_ARGUMENT},
      {"another effect's component", [&] { return effect->AddComponent(foreignComponent); },
       AAX_ERROR_INVALID_ARGUMENT},
      {"component", [&] { return effect->AddComponent(c); }, AAX_SUCCESS},
      {"component again", [&] { return effect->AddComponent(c); }, AAX_ERROR_DUPLICATE},
      {"null effect ID", [&] { return collection.AddEffect(nullptr, effect); }, AAX_ERROR_NULL_ARGUMENT},
      {"empty effect ID", [&] { return collection.AddEffect("", effect); }, AAX_ERROR_INVALID_ARGUMENT},
      {"null descriptor", [&] { return collection.AddEffect("id", nullptr); }, AAX_ERROR_NULL_ARGUMENT},
      {"another collection's descriptor", [&] { return collection.AddEffect("id", foreignEffect); },
       AAX_ERROR_INVALID_ARGUMENT},
      {"effect", [&] { return collection.AddEffect("id", effect); }, AAX_SUCCESS},
      {"effect again", [&] { return collection.AddEffect("other id", effect); }, AAX_ERROR_DUPLICATE},
      {"effect ID again", [&] { return collection.AddEffect("id", collection.NewDescriptor()); }, AAX_ERROR_DUPLICATE},
      {"null package name", [&] { return collection.AddPackageName(nullptr); }, AAX_ERROR_NULL_ARGUMENT},
      {"null maker", [&] { return collection.SetManufacturerName(nullptr); }, AAX_ERROR_NULL_ARGUMENT},
  };
  // EXPECT rather than ASSERT, so every step runs and reports its own name on failure.
  for (const Step& s : steps) EXPECT_EQ(s.call(), s.expected) << s.what;

  // Nothing refused left a trace.
  const AAX_CEffectDescriptor& e = *collection.Effects().at(0).descriptor;
  EXPECT_EQ(collection.Effects().size(), 1u);
  // Both AddName calls were refused, null and empty, so no name was kept.
  EXPECT_TRUE(e.Names().empty());
  EXPECT_EQ(e.Categories(), std::vector<uint32_t>{1});
  EXPECT_EQ(e.Procs().size(), 1u);
  const AAX_CComponentDescriptor& rc = *e.Components().at(0);
  EXPECT_EQ(rc.InputStemFormat(), AAX_eStemFormat_Mono);
  EXPECT_FALSE(rc.HasAudioOut());
  // Three nodes: the one transport plus the two local inputs that share the name "In".
  EXPECT_EQ(rc.MIDINodes().size(), 3u);
  // AddMeters with all three IDs was refused whole, without keeping 1 and 2. Only the later call
  // with two meters succeeded, and the one after it was refused because 1 was already there.
  EXPECT_EQ(rc.MeterIDs(), (std::vector<AAX_CTypeID>{1, 2}));
  EXPECT_TRUE(rc.PrivateDataSizes().empty());
  EXPECT_EQ(rc.RenderProc(), &Render);
  // Only the first value for property 11 survives; the refused duplicate did not overwrite it.
  EXPECT_EQ(rc.RenderProperties()->Properties(), (std::vector<std::pair<int32_t, int64_t>>{{11, 1}}));
  EXPECT_TRUE(collection.PackageNames().empty());
}

// Fills the component with exactly kMaxAuxOutputStems stems; the next one is refused.
TEST(Collection, AuxOutputStemsStopAtTheLimit) {
  AAX_CCollection collection;
  AAX_IComponentDescriptor* c = collection.NewDescriptor()->NewComponentDescriptor();
  for (int32_t i = 0; i < kMaxAuxOutputStems; ++i)
    ASSERT_EQ(c->AddAuxOutputStem(AAX_eStemFormat_Stereo, "Output"), AAX_SUCCESS) << i;
  EXPECT_EQ(c->AddAuxOutputStem(AAX_eStemFormat_Stereo, "Output"), AAX_ERROR_INVALID_ARGUMENT);
  // The cast to the concrete type assumes NewComponentDescriptor returns an
  // AAX_CComponentDescriptor, which exposes AuxOutputStems.
  EXPECT_EQ(static_cast<AAX_CComponentDescriptor*>(c)->AuxOutputStems().size(),
            static_cast<size_t>(kMaxAuxOutputStems));
}

}  // namespace
