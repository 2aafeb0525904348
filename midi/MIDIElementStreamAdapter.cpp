#include "midi/MIDIElementStreamAdapter.h"

namespace sp {

MIDIElementStreamAdapter::MIDIElementStreamAdapter(LiveFunctor* liveFunctor) : _liveFunctor(liveFunctor) {}

MIDIElementStreamAdapter::MIDIElementStreamAdapter(AllFunctor* allFunctor) : _allFunctor(allFunctor) {}

MIDIElementStreamAdapter::RawStream MIDIElementStreamAdapter::processConst(const RawStream& raw) const
{
    RawStream out;
    processInto(raw, out);
    return out;
}

void MIDIElementStreamAdapter::processInto(const RawStream& raw, RawStream& out) const
{
    if (_allFunctor != nullptr)
    {
        _streamIO.convertAllInputStream(raw, _allInput);
        _allOutput = _allFunctor->processConst(_allInput);
        _streamIO.convertAllOutputStream(_allOutput, out);
    }
    else if (_liveFunctor != nullptr)
    {
        _streamIO.convertInputStream(raw, _liveInput);
        // This mode passes on channel messages only; the others must not pile up in
        // the converter from block to block.
        MessageConverter& converter = _streamIO.getConverter();
        converter.clearSystemCommonStream();
        converter.clearRealtimeStream();
        converter.clearRawSysExStream();
        _liveOutput = _liveFunctor->processConst(_liveInput);
        _streamIO.convertOutputStream(_liveOutput, out);
    }
    else
    {
        out = raw;
    }
}

} // namespace sp
