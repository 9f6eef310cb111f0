// The framework's state path beneath any plug-in: the binding's chunk calls on records of every
// length, the parameter values alone where a plug-in keeps the framework's hooks, and the editor
// block with the editor closed and open (drawn offscreen into canvases that keep no pixels).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/framework/IGraphics.h"
#include "platform/framework/IPlugAAX.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr AAX_CTypeID kCode = AAX_FourCC("Test");

// Enough of a drawing layer for a graphics object to exist: canvases of the right size, no window.
class NullCanvas final : public drawing::Canvas {
 public:
  NullCanvas(int32_t w, int32_t h) : mW(w), mH(h) {}
  int32_t Width() const override { return mW; }
  int32_t Height() const override { return mH; }
  void SetClip(const drawing::PixelRect&) override {}
  void Fill(const IColor&) override {}
  void DrawImage(const drawing::Image&, int32_t, int32_t) override {}
  void FillTriangle(const float*, double, const IColor&) override {}
  void FillRoundRect(const IRECT&, float, double, const IColor&) override {}
  void StrokeRoundRect(const IRECT&, float, float, double, const IColor&) override {}
  bool MeasureText(const char*, float, const char*, float*, float*) override { return false; }
  void DrawText(const char*, float, const IColor&, const char*, const IRECT&, double) override {}
  const uint32_t* Pixels() const override { return nullptr; }
  int32_t Stride() const override { return 0; }
  bool WritePng(const char*) const override { return false; }

 private:
  int32_t mW, mH;
};

class NullLayer final : public drawing::Layer {
 public:
  std::shared_ptr<drawing::Image> DecodePng(const uint8_t*, size_t) override { return nullptr; }
  std::shared_ptr<drawing::Image> ScaleImage(const drawing::Image&, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int32_t) override {
    return nullptr;
  }
  bool LoadFont(const char*, const uint8_t*, size_t) override { return false; }
  std::unique_ptr<drawing::Canvas> NewCanvas(int32_t w, int32_t h) override {
    return std::make_unique<NullCanvas>(w, h);
  }
  std::unique_ptr<drawing::Window> OpenWindow(uintptr_t, drawing::Canvas*, drawing::WindowListener&, int32_t) override {
    return nullptr;
  }
};

PluginConfig TestConfig() {
  PluginConfig c;
  c.paramCount = 2;
  c.channelIoText = "1-1 2-2";
  c.pluginCode = static_cast<int32_t>(kCode);
  c.hasEditor = 1;
  c.editorWidth = 1004;
  c.editorHeight = 285;
  c.editorMinWidth = 502;
  c.editorMaxWidth = 2008;
  c.editorMinHeight = 142;
  c.editorMaxHeight = 570;
  return c;
}

// Keeps the framework's state hooks unless told to write the editor block as well, or to fail.
class TestPlugin final : public IPlugAAX {
 public:
  TestPlugin() : IPlugAAX(InstanceInfo{}, TestConfig()) {
    DefineRealParam(*GetParam(0), "Gain", 0, -12, 12, 0.1, "dB", 0, "", ShapeLinear(), 21, {});
    DefineIntegerParam(*GetParam(1), "Mode", 2, 0, 3, "", 0, "");
    SetMakeGraphicsFunc([this]() { return new IGraphics(*this, 1004, 285, 60, 1.0f, layer); });
  }
  void RenderBlock(double**, double**, int32_t) override {}
  void ResetDsp() override {}
  void HandleParamChange(int32_t paramIdx) override { changes.push_back(paramIdx); }
  void PushParamToEditor(int32_t paramIdx) override {
    pushed.push_back(paramIdx);
    IGEditorDelegate::PushParamToEditor(paramIdx);
  }
  bool SaveState(IByteChunk& chunk) const override {
    if (withEditorBlock) WriteEditorState(chunk);
    return IPlugAAX::SaveState(chunk) && !failSave;
  }
  int32_t LoadState(const IByteChunk& chunk, int32_t startPos) override {
    return IPlugAAX::LoadState(chunk, withEditorBlock ? ReadEditorState(chunk, startPos) : startPos);
  }

  NullLayer layer;
  bool withEditorBlock = false;
  bool failSave = false;
  std::vector<int32_t> changes;
  std::vector<int32_t> pushed;
};

template <typename T>
void Append(Bytes& b, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

Bytes Block(int32_t width, int32_t height, float scale) {
  Bytes b;
  Append(b, width);
  Append(b, height);
  Append(b, scale);
  return b;
}

IByteChunk ChunkOf(const Bytes& b) {
  IByteChunk c;
  c.PutBytes(b.data(), b.size());
  return c;
}

// Exactly as large as its data, so that the address sanitizer sees a read past it.
struct Record {
  Record(const Bytes& data, int32_t size, AAX_CTypeID id = kCode) : bytes(AAX_ChunkRecordSize(data.size())) {
    Get()->fSize = size;
    Get()->fChunkID = id;
    if (!data.empty()) std::memcpy(Get()->fData, data.data(), data.size());
  }
  explicit Record(const Bytes& data) : Record(data, static_cast<int32_t>(data.size())) {}
  AAX_SPlugInChunk* Get() { return reinterpret_cast<AAX_SPlugInChunk*>(bytes.data()); }
  Bytes bytes;
};

class StateChunk : public ::testing::Test {
 protected:
  // As the factory procedure leaves it: the host's parameters exist.
  StateChunk() { plugin->CreateHostParameters(); }
  ~StateChunk() override { delete plugin; }
  double Value(int32_t i) const { return plugin->GetParam(i)->Value(); }

  TestPlugin* plugin = new TestPlugin;
};

TEST_F(StateChunk, TheFrameworksOwnStateIsTheValuesAlone) {
  uint32_t size = 0;
  ASSERT_EQ(plugin->GetChunkSize(kCode, &size), AAX_SUCCESS);
  EXPECT_EQ(size, 16u);
  Record out(Bytes(16));
  ASSERT_EQ(plugin->GetChunk(kCode, out.Get()), AAX_SUCCESS);
  Bytes values;
  Append(values, 0.0);
  Append(values, 2.0);
  EXPECT_EQ(Bytes(out.Get()->fData, out.Get()->fData + 16), values);

  Bytes stored;
  Append(stored, 7.5);
  Append(stored, 3.0);
  plugin->changes.clear();
  ASSERT_EQ(plugin->SetChunk(kCode, Record(stored).Get()), AAX_SUCCESS);
  EXPECT_EQ(Value(0), 7.5);
  EXPECT_EQ(Value(1), 3.0);
  // Every parameter derived again in order, then every control told.
  EXPECT_EQ(plugin->changes, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(plugin->pushed, (std::vector<int32_t>{0, 1}));
  double hostCopy = -1.0;
  plugin->GetParameterNormalizedValue("1", &hostCopy);
  EXPECT_EQ(hostCopy, (7.5 + 12.0) / 24.0);
  bool equal = false;
  ASSERT_EQ(plugin->CompareActiveChunk(Record(stored).Get(), &equal), AAX_SUCCESS);
  EXPECT_TRUE(equal);
}

TEST_F(StateChunk, RecordsOfEveryLengthRestoreWhatTheyHoldWhole) {
  Bytes stored;
  Append(stored, -6.0);
  Append(stored, 0.0);  // Mode's minimum: a cut value read as 0 would look like this
  struct Case {
    size_t length;
    double gain;
    double mode;
    int32_t position;
  };
  for (const Case& c : {Case{0, 1.0, 2.0, -1}, Case{7, 1.0, 2.0, -1}, Case{8, -6.0, 2.0, -1}, Case{15, -6.0, 2.0, -1},
                        Case{16, -6.0, 0.0, 16}}) {
    SCOPED_TRACE(c.length);
    plugin->GetParam(0)->SetValue(1.0);
    plugin->GetParam(1)->SetValue(2.0);
    const IByteChunk chunk = ChunkOf(Bytes(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(c.length)));
    plugin->changes.clear();
    EXPECT_EQ(plugin->UnserializeParams(chunk, 0), c.position);
    EXPECT_EQ(Value(0), c.gain);
    EXPECT_EQ(Value(1), c.mode);
    EXPECT_EQ(plugin->changes, (std::vector<int32_t>{0, 1}));  // derived again all the same
    EXPECT_EQ(plugin->CompareParamValues(chunk, 0), c.length == 16);
  }
  // A start beyond the data, or none, reads nothing.
  EXPECT_EQ(plugin->UnserializeParams(ChunkOf(stored), 17), -1);
  EXPECT_EQ(plugin->UnserializeParams(ChunkOf(stored), -1), -1);
  EXPECT_FALSE(plugin->CompareParamValues(ChunkOf(stored), 17));
}

TEST_F(StateChunk, BrokenRecordsAndFailedSavesAreRefused) {
  plugin->GetParam(0)->SetValue(4.0);
  Bytes stored;
  Append(stored, -6.0);
  Append(stored, 1.0);
  // A negative size is no length: refused, nothing restored, and it compares unequal.
  Record negative(stored, -1);
  EXPECT_EQ(plugin->SetChunk(kCode, negative.Get()), AAX_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(Value(0), 4.0);
  EXPECT_TRUE(plugin->changes.empty());
  bool equal = true;
  EXPECT_EQ(plugin->CompareActiveChunk(negative.Get(), &equal), AAX_SUCCESS);
  EXPECT_FALSE(equal);
  EXPECT_EQ(plugin->CompareActiveChunk(nullptr, &equal), AAX_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(plugin->CompareActiveChunk(negative.Get(), nullptr), AAX_ERROR_NULL_ARGUMENT);

  plugin->failSave = true;
  Record out(Bytes(16));
  out.Get()->fSize = 99;
  EXPECT_EQ(plugin->GetChunk(kCode, out.Get()), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(out.Get()->fSize, 99);
}

TEST_F(StateChunk, AClosedEditorKeepsTheBlockAndOpensAtIt) {
  plugin->withEditorBlock = true;
  IByteChunk written;
  plugin->WriteEditorState(written);
  EXPECT_EQ(Bytes(written.Data(), written.Data() + written.Size()), Block(0, 0, 0.0f));

  struct Case {
    Bytes block;
    int32_t width, height;
    float scale;
    int32_t position;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c : {Case{Block(800, 200, 0.75f), 800, 200, 0.75f, 12}, Case{Block(0, 0, 0.0f), 0, 0, 0.0f, 12},
                        Case{Block(800, 200, nan), 800, 200, 0.0f, 12}, Case{Bytes{1, 2, 0, 0, 9}, 0x201, 0, 0.0f, -1},
                        Case{Bytes(), 0, 0, 0.0f, -1}}) {
    SCOPED_TRACE(c.block.size());
    plugin->SetSavedEditorSize(1, 1, 1.0f);
    EXPECT_EQ(plugin->ReadEditorState(ChunkOf(c.block), 0), c.position);
    EXPECT_EQ(plugin->SavedEditorWidth(), c.width);
    EXPECT_EQ(plugin->SavedEditorHeight(), c.height);
    EXPECT_EQ(plugin->SavedEditorScale(), c.scale);
  }

  // The next opening applies a stored size within the limits; a zero one is not applied.
  plugin->ReadEditorState(ChunkOf(Block(3000, 100, 3.0f)), 0);
  plugin->OpenEditor(0);
  ASSERT_NE(plugin->GetUI(), nullptr);
  EXPECT_EQ(plugin->GetUI()->Width(), 2008);
  EXPECT_EQ(plugin->GetUI()->Height(), 142);
  EXPECT_EQ(plugin->GetUI()->GetDrawScale(), 2.0f);
  plugin->CloseEditor();
  plugin->ReadEditorState(ChunkOf(Block(800, 200, nan)), 0);
  plugin->OpenEditor(0);
  EXPECT_EQ(plugin->GetUI()->Width(), 1004);
  EXPECT_EQ(plugin->GetUI()->GetDrawScale(), 1.0f);
}

TEST_F(StateChunk, AnOpenEditorSavesItsLiveSizeAndIsResizedByAStoredOne) {
  plugin->withEditorBlock = true;
  plugin->SetSavedEditorSize(700, 200, 0.75f);
  plugin->OpenEditor(0);
  IGraphics* ui = plugin->GetUI();
  ASSERT_NE(ui, nullptr);
  ui->Resize(1004, 285, 1.0f);  // as if the user had put it back
  auto saved = [this] {
    IByteChunk c;
    plugin->WriteEditorState(c);
    return Bytes(c.Data(), c.Data() + c.Size());
  };
  EXPECT_EQ(saved(), Block(1004, 285, 1.0f));

  // A block with a zero or no number in it leaves the open editor alone.
  for (const Bytes& block : {Block(0, 0, 0.0f), Block(1500, 400, 0.0f), Block(0, 400, 1.5f),
                             Block(1500, 400, std::numeric_limits<float>::infinity()), Bytes{1, 2}}) {
    plugin->ReadEditorState(ChunkOf(block), 0);
    EXPECT_EQ(saved(), Block(1004, 285, 1.0f));
  }
  // Otherwise it is resized, within the limits.
  plugin->ReadEditorState(ChunkOf(Block(1500, 400, 1.5f)), 0);
  EXPECT_EQ(ui->Width(), 1500);
  EXPECT_EQ(ui->Height(), 400);
  EXPECT_EQ(ui->GetDrawScale(), 1.5f);
  EXPECT_EQ(plugin->SavedEditorWidth(), 700);  // the saved size is the closed editor's business
  plugin->ReadEditorState(ChunkOf(Block(100, 9000, 0.25f)), 0);
  EXPECT_EQ(saved(), Block(502, 570, 0.5f));

  // The whole path through the host's calls: the block in front of the values, both restored.
  Bytes data = Block(1200, 300, 1.25f);
  Append(data, -3.0);
  Append(data, 1.0);
  ASSERT_EQ(plugin->SetChunk(kCode, Record(data).Get()), AAX_SUCCESS);
  EXPECT_EQ(saved(), Block(1200, 300, 1.25f));
  EXPECT_EQ(Value(0), -3.0);
  plugin->CloseEditor();
  EXPECT_EQ(saved(), Block(1200, 300, 1.25f));
}

}  // namespace
