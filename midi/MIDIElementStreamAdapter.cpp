#include "midi/MIDIElementStreamAdapter.h"

namespace sp {

namespace {

template <typename T>
void runStage(const IUnaryFunctor<T>& stage, const IUnaryFunctorInto<T>* stageInto, const T& input,
              T& output) {
    if (stageInto != nullptr)
        stageInto->processInto(input, output);
    else
        output = stage.processConst(input);
}

} // namespace

MIDIElementStreamAdapter::MIDIElementStreamAdapter(LiveFunctor* liveFunctor)
    : _liveFunctor(liveFunctor),
      _liveFunctorInto(dynamic_cast<const IUnaryFunctorInto<MIDI::LiveStream>*>(liveFunctor)) {}

MIDIElementStreamAdapter::MIDIElementStreamAdapter(AllFunctor* allFunctor)
    : _allFunctor(allFunctor),
      _allFunctorInto(dynamic_cast<const IUnaryFunctorInto<MIDI::AllMessageTuple>*>(allFunctor)) {}

void MIDIElementStreamAdapter::processInto(const RawStream& raw, RawStream& out) const {
    if (_allFunctor != nullptr) {
        _streamIO.convertAllInputStream(raw, _allInput);
        runStage(*_allFunctor, _allFunctorInto, _allInput, _allOutput);
        _streamIO.convertAllOutputStream(_allOutput, out);
    } else if (_liveFunctor != nullptr) {
        _streamIO.convertInputStream(raw, _liveInput);
        // This mode passes on channel messages only; the others must not pile up in
        // the converter from block to block.
        MessageConverter& converter = _streamIO.getConverter();
        converter.clearSystemCommonStream();
        converter.clearRealtimeStream();
        converter.clearRawSysExStream();
        runStage(*_liveFunctor, _liveFunctorInto, _liveInput, _liveOutput);
        _streamIO.convertOutputStream(_liveOutput, out);
    } else {
        out = raw;
    }
}

} // namespace sp
