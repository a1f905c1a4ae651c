#pragma once

// The VST 3 data-exchange interfaces (a host service that moves fixed-size blocks from the audio
// thread to the edit controller). The SDK subset we build against predates them.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst {

class IAudioProcessor;

using DataExchangeQueueID = uint32;
using DataExchangeBlockID = uint32;
using DataExchangeUserContextID = uint32;

inline constexpr DataExchangeQueueID InvalidDataExchangeQueueID = kMaxInt32;
inline constexpr DataExchangeBlockID InvalidDataExchangeBlockID = kMaxInt32;

struct DataExchangeBlock {
    void* data;                  // host memory of at least the queue's block size
    uint32 size;                 // usable bytes at data
    DataExchangeBlockID blockID; // names the block when it is freed
};

// Host side, queried from the host context the processor was initialised with.
class IDataExchangeHandler : public FUnknown
{
public:
    virtual tresult PLUGIN_API openQueue(IAudioProcessor* processor, uint32 blockSize, uint32 numBlocks,
                                         uint32 alignment, DataExchangeUserContextID userContextID,
                                         DataExchangeQueueID* outID) = 0;
    virtual tresult PLUGIN_API closeQueue(DataExchangeQueueID queueID) = 0;
    virtual tresult PLUGIN_API lockBlock(DataExchangeQueueID queueId, DataExchangeBlock* block) = 0;
    virtual tresult PLUGIN_API freeBlock(DataExchangeQueueID queueId, DataExchangeBlockID blockID,
                                         TBool sendToController) = 0;

    static const FUID iid;
};

DECLARE_CLASS_IID(IDataExchangeHandler, 0x36D551BD, 0x6FF54F08, 0xB48E830D, 0x8BD5A03B)

// Edit controller side: the host tells it about the queue and hands it the sent blocks.
class IDataExchangeReceiver : public FUnknown
{
public:
    virtual void PLUGIN_API queueOpened(DataExchangeUserContextID userContextID, uint32 blockSize,
                                        TBool& dispatchOnBackgroundThread) = 0;
    virtual void PLUGIN_API queueClosed(DataExchangeUserContextID userContextID) = 0;
    virtual void PLUGIN_API onDataExchangeBlocksReceived(DataExchangeUserContextID userContextID, uint32 numBlocks,
                                                         DataExchangeBlock* blocks, TBool onBackgroundThread) = 0;

    static const FUID iid;
};

DECLARE_CLASS_IID(IDataExchangeReceiver, 0x45A759DC, 0x84FA4907, 0xABCB6175, 0x2FC786B6)

} // namespace Steinberg::Vst
