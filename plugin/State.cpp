/*
 * Saves and restores the state chunk as the editor block followed by the parameter values, and
 * compares values only by skipping the editor block's fixed size.
 */
#include "plugin/TARNIVO.h"

bool TARNIVO::SaveState(IByteChunk& chunk) const {
  WriteEditorState(chunk);
  SerializeParams(chunk);
  return true;
}

int32_t TARNIVO::LoadState(const IByteChunk& chunk, int32_t startPos) {
  const int32_t pos = ReadEditorState(chunk, startPos);
  return UnserializeParams(chunk, pos);
}

bool TARNIVO::CompareParamValues(const IByteChunk& chunk, int32_t startPos) const {
  // A negative start, or one whose offset past the editor block would overflow int32_t, compares
  // as unequal.
  if (startPos < 0 || startPos > INT32_MAX - kEditorStateBytes) return false;
  return IPlugAAX::CompareParamValues(chunk, startPos + kEditorStateBytes);
}
