// The effect-parameters object of the host binding: publishes the plug-in's parameters to the host
// under the IDs "1", "2", ... plus the host's master bypass, prepares the processor when the host
// initialises the instance, and takes the host's parameter changes onto the plug-in's path.
#pragma once

#include <cstdint>

#include "platform/aax/AAX_CEffectParameters.h"
#include "platform/aax/AAX_Host.h"
#include "platform/framework/IPlugAPIBase.h"
#include "platform/framework/IPlugProcessor.h"

class AAX_CIPlugParameters : public AAX_CEffectParameters {
 public:
  static constexpr const char* kMasterBypassId = "MasterBypass";

  // plugin and processor are the other parts of the same object; they are constructed before this one.
  AAX_CIPlugParameters(IPlugAPIBase& plugin, IPlugProcessor& processor);
  ~AAX_CIPlugParameters() override;

  // [main thread] The host path: stores the host's copy, then the value the position gives (shape,
  // ClampParamValue), queues it for the editor and calls OnParamChange with the source Host. A
  // position that is not finite is refused and nothing changes. The master bypass goes to the
  // processor instead: engaged from a position of 0.5 on.
  AAX_Result ApplyHostParamValue(const char* id, double normalized);

  // [main thread] Publishes one host parameter per plug-in parameter and the master bypass. The
  // factory procedure calls it once the plug-in is constructed, so that a host can set values
  // before it initialises the instance, as when it opens a saved session; initialising calls it
  // again and resumes where an earlier failure stopped. Throws std::bad_alloc.
  void CreateHostParameters();

  // [main thread] The host's idle call, the editor's idle timer in this binding: one
  // EditorIdleTick. A host calls it every IEditorDelegate::kIdleIntervalMs.
  AAX_Result TimerWakeup() override;

  // [main thread] The host's chunk calls. One chunk, whose ID is the plug-in's code and whose data is
  // what the plug-in's SaveState writes; another ID is refused with AAX_ERROR_INVALID_CHUNK_ID.
  // Index 0 gives the ID; another index AAX_ERROR_INVALID_CHUNK_INDEX.
  AAX_Result ChunkIdAt(int32_t index, AAX_CTypeID* chunkId) const;
  AAX_Result MeasureChunk(AAX_CTypeID chunkId, uint32_t* size) const;
  // Fills the size and the data of a record the host made AAX_ChunkRecordSize(MeasureChunk) large.
  AAX_Result WriteChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const;
  // LoadState on a copy of the record's data, whatever its length; then the host's copies of the
  // parameters and the editor follow. A record with a negative size is refused, nothing restored.
  // Blocks may run meanwhile: they glide to the restored values.
  AAX_Result ReadChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk);
  // A record of another ID compares equal; otherwise the plug-in's CompareParamValues decides, and a
  // record with a negative size compares unequal.
  AAX_Result CompareChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const;

  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) const override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) const override;
  AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) const override;
  AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) const override;

  IPlugAPIBase& Plugin() const { return mPlugin; }
  IPlugProcessor& Processor() const { return mProcessor; }

  // The render procedure the description registers: context->instance is the interface the factory
  // handed out.
  static void RenderAudio(AAX_SRenderContext* context);

 protected:
  AAX_Result EffectInit() override;
  AAX_Result UpdateParameterNormalizedValue(const char* id, double value) override;
  // [main thread] The last step of ReadChunk: every control shows its parameter's restored value.
  virtual void AfterStateRestore();

 private:
  IPlugAPIBase& mPlugin;
  IPlugProcessor& mProcessor;
};
