#include "platform/framework/IGEditorDelegate.h"

IGEditorDelegate::IGEditorDelegate(int32_t nParams, const EditorSizeLimits& limits, bool hasEditor)
    : IEditorDelegate(nParams), mSizeLimits(limits), mHasEditor(hasEditor) {}

IGEditorDelegate::~IGEditorDelegate() = default;
