// The editor's part of a saved state: its size and draw scale, in front of the parameter values.
#include <cmath>

#include "platform/framework/IByteChunk.h"
#include "platform/framework/IGEditorDelegate.h"
#include "platform/framework/IGraphics.h"

void IGEditorDelegate::WriteEditorState(IByteChunk& chunk) const {
  int32_t width = mSavedEditorWidth;
  int32_t height = mSavedEditorHeight;
  float scale = mSavedEditorScale;
  if (const IGraphics* ui = GetUI()) {
    width = ui->Width();
    height = ui->Height();
    scale = ui->GetDrawScale();
  }
  chunk.Put(width);
  chunk.Put(height);
  chunk.Put(scale);
}

int32_t IGEditorDelegate::ReadEditorState(const IByteChunk& chunk, int32_t startPos) {
  // A value the data does not hold whole stays 0, and so does every one after it.
  int32_t width = 0;
  int32_t height = 0;
  float scale = 0.0f;
  int32_t pos = chunk.Get(&width, startPos);
  pos = chunk.Get(&height, pos);
  pos = chunk.Get(&scale, pos);
  // Read as 0, so that it is neither applied nor saved again.
  if (!std::isfinite(scale)) scale = 0.0f;
  if (GetUI()) {
    if (width != 0 && height != 0 && scale != 0.0f) ApplyEditorSize(width, height, scale, true);
  } else {
    SetSavedEditorSize(width, height, scale);
  }
  return pos;
}
