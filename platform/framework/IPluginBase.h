// The plug-in side that every binding shares: the configuration it keeps, the parameter-change path
// and the parameter part of the saved state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/IByteChunk.h"
#include "platform/framework/IGEditorDelegate.h"
#include "platform/framework/IPlugConfig.h"

class IPluginBase : public IGEditorDelegate {
 public:
  // Throws std::bad_alloc.
  explicit IPluginBase(const PluginConfig& config);
  ~IPluginBase() override;

  // [main or editor thread] Hands a change that has been stored to the plug-in's hook. source and
  // sampleOffset are for the record; the hook gets the index alone.
  void OnParamChange(int32_t paramIdx, ParamSource source, int32_t sampleOffset);
  // [main thread] OnParamChange for every parameter, in index order.
  void NotifyAllParams(ParamSource source);

  // [main thread] Appends every parameter's value as 8 bytes, in index order.
  bool SerializeParams(IByteChunk& chunk) const;
  // [main thread] Reads the values back from startPos, then NotifyAllParams(kParamSourcePreset).
  // Returns the position after the last value read, or -1 when the data ended early. A value the
  // data holds only part of, and every value after it, is not read: those parameters keep theirs.
  // A stored value that is not finite is skipped: its parameter keeps its value.
  int32_t UnserializeParams(const IByteChunk& chunk, int32_t startPos);

  // State hooks for the plug-in, called by the host binding; the framework's own versions are the
  // parameter values alone.
  // [main thread] Writes the state. Reads each value once, so a value changing meanwhile is stored
  // old or new.
  virtual bool SaveState(IByteChunk& chunk) const;
  // [main thread] Reads what SaveState wrote; returns the position after it or -1.
  virtual int32_t LoadState(const IByteChunk& chunk, int32_t startPos);
  // [main thread] True when the values stored from startPos match the current ones: every pair,
  // both as 32-bit floats, less than 1e-5 apart. False when the data ends before the last value.
  virtual bool CompareParamValues(const IByteChunk& chunk, int32_t startPos) const;

  int32_t PluginCode() const { return mPluginCode; }
  int32_t MakerCode() const { return mMakerCode; }
  int32_t VersionCode() const { return mVersionCode; }
  const std::string& ChannelIoText() const { return mChannelIoText; }

 protected:
  // Hooks for the plug-in; the framework's own versions are given beside each.
  // [main or editor thread] the value at paramIdx has changed. Does nothing here.
  virtual void HandleParamChange(int32_t paramIdx);

 private:
  std::string mChannelIoText;
  int32_t mPluginCode;
  int32_t mMakerCode;
  int32_t mVersionCode;
};
