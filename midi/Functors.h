#pragma once

namespace sp {

/// Root of every processing interface.
class IFunctorType {};

/// A processing stage over values of type T. The tag only tells apart stages that
/// process the same type for different purposes.
///
/// processConst is const by contract, but a stage may update private caches in it;
/// each stage is driven by one thread at a time.
template <typename T, typename Tag = T>
class IUnaryFunctor : public IFunctorType {
public:
    virtual ~IUnaryFunctor() = default;

    virtual T processConst(const T& input) const = 0;

    virtual T process(const T& input) { return processConst(input); }
};

/// A stage that can also write its result into storage its caller keeps from call to
/// call, so that a stage driven once per block need not allocate its result each time.
/// processConst is that result as a new value.
template <typename T, typename Tag = T>
class IUnaryFunctorInto : public IUnaryFunctor<T, Tag> {
public:
    /// Replaces output with the result for input, reusing output's storage. output is
    /// never input.
    virtual void processInto(const T& input, T& output) const = 0;

    T processConst(const T& input) const override {
        T output;
        processInto(input, output);
        return output;
    }
};

/// A yes-or-no test over values of type T.
template <typename T>
class IPredicateFunctor : public IFunctorType {
public:
    virtual ~IPredicateFunctor() = default;

    virtual bool evaluate(const T& value) const = 0;
};

/// Maps one scalar to another, such as a function of seconds.
template <typename T>
class IMIDIScalarValueFunctor : public IFunctorType {
public:
    virtual ~IMIDIScalarValueFunctor() = default;

    virtual T apply(const T& value) const = 0;
};

} // namespace sp
