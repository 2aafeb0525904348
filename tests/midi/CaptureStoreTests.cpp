#include "midi/CaptureStore.h"
#include "midi/Elements.h"
#include "midi/VectorLib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace sp;
using Element = MIDI::RealtimeElement;

// The storage the chunks replaced, one vector sorted by position, kept here as the
// reference whose results the chunks must give step for step.
namespace previous {

/// The index of the first element at or after time t in a vector ordered by time.
template <typename Vector>
std::size_t FirstAtOrAfter(const Vector& elements, std::int64_t t) {
    return static_cast<std::size_t>(
        std::partition_point(elements.begin(), elements.end(),
                             [t](const auto& element) { return element.time.sampleIndex < t; }) -
        elements.begin());
}

/// Removes from stored, a vector ordered by time, every element whose time lies in the
/// span, then merges batch in: each of its elements, in batch's order, after every
/// element at or before it (atOrBefore(x, time)). The result is what removing them and
/// inserting the batch one element at a time gives, ties included, but the elements
/// behind the span and the batch's place move only once.
template <typename Vector, typename AtOrBefore>
void ReplaceSpan(Vector& stored, const CaptureCircle::Span& span, const Vector& batch,
                 AtOrBefore atOrBefore) {
    const auto at = [&stored](std::size_t i) { return stored.begin() + static_cast<std::ptrdiff_t>(i); };

    // The run [first, last) to remove. A span across the end of the circle also takes
    // the elements at the end, which goes without moving any.
    std::size_t first = stored.size();
    std::size_t last = first;
    if (span.count > 0 && !stored.empty()) {
        if (span.count >= span.length) {
            stored.clear();
            first = last = 0;
        } else if (stored.front().time.sampleIndex < 0 || stored.back().time.sampleIndex >= span.length) {
            // Times outside the circle (a state loaded for another length): each is tested.
            stored.erase(std::remove_if(stored.begin(), stored.end(),
                                        [&](const auto& element) {
                                            return CaptureCircle::Wrap(element.time.sampleIndex - span.start,
                                                                       span.length) < span.count;
                                        }),
                         stored.end());
            first = last = stored.size();
        } else {
            const std::int64_t begin = CaptureCircle::Wrap(span.start, span.length);
            const std::int64_t end = begin + span.count;
            if (end > span.length) {
                stored.erase(at(FirstAtOrAfter(stored, begin)), stored.end());
                first = 0;
                last = FirstAtOrAfter(stored, end - span.length);
            } else {
                first = FirstAtOrAfter(stored, begin);
                last = FirstAtOrAfter(stored, end);
            }
        }
    }

    // A batch out of time order (a block mapped across the end of the circle lists its
    // late part first) is inserted one element at a time.
    if (!std::is_sorted(batch.begin(), batch.end(),
                        [](const auto& a, const auto& b) { return a.time < b.time; })) {
        stored.erase(at(first), at(last));
        for (const auto& element : batch)
            Lib::AppendElementSorted(stored, element, element.time, atOrBefore);
        return;
    }

    const std::size_t size = stored.size();
    const std::size_t removed = last - first;
    const std::size_t added = batch.size();
    // From tail on, the stored elements lie behind both the run and every place the
    // batch takes: they only shift, by one block.
    std::size_t tail = last;
    if (added > 0) {
        const auto& latest = batch.back().time;
        tail = std::max(tail, static_cast<std::size_t>(
                                  std::partition_point(stored.begin(), stored.end(),
                                                       [&](const auto& x) { return atOrBefore(x, latest); }) -
                                  stored.begin()));
    }
    // Those between the run and the tail close up; the tail goes straight to its end
    // place, leaving room for the batch in front of it.
    std::move(at(last), at(tail), at(first));
    const std::size_t kept = tail - removed;
    if (added > removed) {
        stored.resize(size + added - removed);
        std::move_backward(at(tail), at(size), at(size + added - removed));
    } else if (added < removed) {
        std::move(at(tail), at(size), at(kept + added));
        stored.resize(size + added - removed);
    }

    // The batch goes in from the back, so each element before the tail moves at most
    // once more, by block.
    std::size_t i = kept;
    for (std::size_t j = added; j > 0; --j) {
        const auto& element = batch[j - 1];
        const auto insertAt =
            std::partition_point(at(0), at(i), [&](const auto& x) { return atOrBefore(x, element.time); });
        std::move_backward(insertAt, at(i), at(i + j));
        i = static_cast<std::size_t>(insertAt - stored.begin());
        stored[i + j - 1] = element;
    }
}

} // namespace previous

bool AtOrBefore(const Element& x, const TimeValueSampleIndex& t) {
    return x.time <= t;
}

/// Time and port of each element: ports tell apart elements of the same time.
std::vector<std::pair<std::int32_t, std::uint32_t>> Keys(const std::vector<Element>& elements) {
    std::vector<std::pair<std::int32_t, std::uint32_t>> keys;
    for (const Element& e : elements)
        keys.emplace_back(e.time.sampleIndex, e.port);
    return keys;
}

std::vector<Element> Stored(const CaptureStore<Element>& store) {
    std::vector<Element> elements;
    store.appendTo(elements);
    return elements;
}

// Random rounds of what the capture does to its storage, in circles from one sample (every
// time a tie) to one much longer than a chunk: loading states (some with times outside the
// circle, as saved for another length), clearing, and overwriting spans anywhere, wrapping
// or not, as long as the circle or longer, with blocks in time order, across the end of the
// circle (late part first), in no order or all at a few times. After every round the stored
// sequence, the elements handed to the removal callback and the copy oldest first from a
// record position must be those of the sorted vector.
TEST(CaptureStore, StoresWhatTheSortedVectorStores) {
    for (const std::int32_t length : {1, 7, 1000, 100000}) {
        std::mt19937 random(static_cast<std::uint32_t>(length));
        std::uniform_int_distribution<int> percent(0, 99);
        std::uniform_int_distribution<std::int32_t> anywhere(0, length - 1);
        const auto upTo = [&](std::int32_t n) {
            return std::uniform_int_distribution<std::int32_t>(0, n)(random);
        };
        std::uint32_t id = 0;
        const auto element = [&](std::int32_t t) {
            Element e;
            e.time = {t};
            e.port = id++;
            return e;
        };
        const auto byTime = [](const Element& a, const Element& b) { return a.time < b.time; };

        CaptureStore<Element> store;
        std::vector<Element> reference;
        for (int round = 0; round < 1200; ++round) {
            const int op = percent(random);
            if (op < 3) {
                std::vector<Element> state;
                const std::int32_t n = upTo(3000);
                for (std::int32_t i = 0; i < n; ++i)
                    state.push_back(element(anywhere(random)));
                if (op == 0) {
                    state.push_back(element(length + upTo(50)));
                    state.push_back(element(-1 - upTo(50)));
                }
                std::stable_sort(state.begin(), state.end(), byTime);
                store.assign(state);
                reference = state;
            } else if (op < 5) {
                store.clear();
                reference.clear();
            } else {
                const std::int64_t start = upTo(length);
                const std::int64_t counts[] = {0,          1,      64,         length / 3,
                                               length - 1, length, length + 3, upTo(length)};
                const std::int64_t count = counts[percent(random) % 8];
                const CaptureCircle::Span span{start, count, length};

                std::vector<Element> batch;
                const std::int32_t n = percent(random) < 10 ? upTo(1500) : upTo(80);
                const int kind = percent(random) % 4;
                if (kind == 0) {
                    // A block mapped into the circle from the span's start on.
                    std::vector<std::int64_t> offsets;
                    for (std::int32_t i = 0; i < n; ++i)
                        offsets.push_back(static_cast<std::int64_t>(upTo(static_cast<std::int32_t>(
                                              std::min<std::int64_t>(count + 40, 1 << 30)))) -
                                          20);
                    std::sort(offsets.begin(), offsets.end());
                    for (const std::int64_t offset : offsets)
                        batch.push_back(
                            element(static_cast<std::int32_t>(CaptureCircle::Wrap(start + offset, length))));
                } else {
                    const std::int32_t few = anywhere(random);
                    for (std::int32_t i = 0; i < n; ++i)
                        batch.push_back(
                            element(kind == 3 ? std::min(few + upTo(2), length - 1) : anywhere(random)));
                    if (kind != 2)
                        std::stable_sort(batch.begin(), batch.end(), byTime);
                }

                std::vector<Element> expectedRemoved;
                if (count > 0)
                    for (const Element& e : reference)
                        if (count >= length ||
                            CaptureCircle::Wrap(e.time.sampleIndex - start, length) < count)
                            expectedRemoved.push_back(e);
                previous::ReplaceSpan(reference, span, batch, AtOrBefore);
                std::vector<Element> removed;
                store.replaceSpan(span, batch.begin(), batch.end(),
                                  [&](const Element& e) { removed.push_back(e); });
                ASSERT_EQ(Keys(removed), Keys(expectedRemoved))
                    << "length " << length << ", round " << round << ", span " << start << "+" << count;
            }
            ASSERT_EQ(store.size(), reference.size()) << "length " << length << ", round " << round;
            ASSERT_EQ(Keys(Stored(store)), Keys(reference)) << "length " << length << ", round " << round;

            const std::int64_t p = upTo(length);
            const auto split =
                reference.begin() + static_cast<std::ptrdiff_t>(previous::FirstAtOrAfter(reference, p));
            std::vector<Element> oldestFirst(split, reference.end());
            oldestFirst.insert(oldestFirst.end(), reference.begin(), split);
            std::vector<Element> copy;
            store.appendFromPosition(copy, p);
            ASSERT_EQ(Keys(copy), Keys(oldestFirst)) << "length " << length << ", round " << round;
        }
    }
}

// Recording block after block, each overwriting a span and bringing a block of random
// size (the capture growing, shrinking and keeping its size by turns), must not splinter
// the chunks: a block moves the chunk list's pointers, so their count has to stay in
// proportion to what is stored.
TEST(CaptureStore, ChunksStayFilledWhileRecording) {
    const std::int32_t length = 441000;
    std::mt19937 random(3);
    CaptureStore<Element> store;
    std::vector<Element> state;
    for (std::int32_t i = 0; i < 50000; ++i)
        state.push_back({{}, {i * 8}, 0});
    store.assign(state);
    std::int64_t position = 0;
    std::size_t most = 0;
    for (int block = 0; block < 40000; ++block) {
        const std::int32_t count = std::uniform_int_distribution<std::int32_t>(1, 1024)(random);
        const std::int32_t events = std::uniform_int_distribution<std::int32_t>(0, 140)(random);
        std::vector<std::int32_t> offsets;
        for (std::int32_t i = 0; i < events; ++i)
            offsets.push_back(std::uniform_int_distribution<std::int32_t>(0, count - 1)(random));
        std::sort(offsets.begin(), offsets.end());
        std::vector<Element> batch;
        for (const std::int32_t offset : offsets)
            batch.push_back(
                {{}, {static_cast<std::int32_t>(CaptureCircle::Wrap(position + offset, length))}, 0});
        store.replaceSpan({position, count, length}, batch.begin(), batch.end(), [](const Element&) {});
        position = CaptureCircle::Wrap(position + count, length);
        most = std::max(most, store.size());
        ASSERT_LE(store.chunkCount(), store.size() / 32 + 4)
            << "block " << block << ", " << store.size() << " stored";
    }
    EXPECT_GT(most, 50000u);
}

// A store copied keeps its own elements; both go on from the same sequence.
TEST(CaptureStore, CopyIsIndependent) {
    CaptureStore<Element> store;
    std::vector<Element> elements;
    for (std::int32_t i = 0; i < 2000; ++i)
        elements.push_back({{}, {i}, static_cast<std::uint32_t>(i)});
    store.assign(elements);
    CaptureStore<Element> copy(store);
    store.replaceSpan({0, 1000, 2000}, elements.begin(), elements.begin(), [](const Element&) {});
    EXPECT_EQ(store.size(), 1000u);
    EXPECT_EQ(Keys(Stored(copy)), Keys(elements));
    copy.replaceSpan({}, elements.begin(), elements.begin() + 10, [](const Element&) {});
    EXPECT_EQ(copy.size(), 2010u);
    EXPECT_EQ(store.size(), 1000u);
}

// An element put in at a slot goes right before the slot-th element of its time that counts
// (after all of its time when fewer count), as in a plain vector; from an empty store on, with
// chunks that fill and split. The count of a time agrees too.
TEST(CaptureStore, InsertsAtASlotAsAPlainVectorDoes) {
    const auto counts = [](const Element& e) { return e.port % 2 == 0; };
    std::mt19937 random(17);
    for (int round = 0; round < 20; ++round) {
        CaptureStore<Element> store;
        std::vector<Element> plain;
        const auto times = static_cast<std::uint32_t>(1 + round % 5);
        for (std::uint32_t id = 0; id < 1500; ++id) {
            const Element e{{}, {static_cast<std::int32_t>(random() % times)}, id};
            const auto slot = static_cast<std::uint32_t>(random() % 8 == 0 ? 0xFFFFFFFFu : random() % 300);
            std::size_t at = static_cast<std::size_t>(
                std::partition_point(plain.begin(), plain.end(),
                                     [&](const Element& x) { return x.time < e.time; }) -
                plain.begin());
            std::uint32_t seen = 0;
            for (; at < plain.size() && plain[at].time == e.time; ++at)
                if (counts(plain[at]) && seen++ >= slot)
                    break;
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), e);
            store.insertAtSlot(e, slot, counts);
        }
        ASSERT_EQ(Keys(Stored(store)), Keys(plain)) << "round " << round;
        for (std::int32_t t = 0; t <= static_cast<std::int32_t>(times); ++t)
            EXPECT_EQ(store.countAt(t, counts),
                      std::count_if(plain.begin(), plain.end(),
                                    [&](const Element& x) { return x.time.sampleIndex == t && counts(x); }))
                << "round " << round << " time " << t;
    }
}

// A batch put in at slots in one pass must leave what putting its elements in one at a time
// leaves, on stores of every shape: built from a state or from nothing, with many elements of a
// time, chunks filled up to full by batch after batch. Batches bring elements of a few times
// (many at one place), elements at times across the store (earlier chunks) and at both ends of
// the circle (notes begun before its seam come last), slots in and beyond the count, and
// batches out of time order.
TEST(CaptureStore, InsertsABatchAsOneAtATime) {
    const auto counts = [](const Element& e) { return e.port % 2 == 0; };
    std::mt19937 random(29);
    const auto upTo = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % (n + 1)); };
    for (int round = 0; round < 60; ++round) {
        // Few times make long runs of ties; many spread the store over chunks.
        const std::uint32_t times = round % 3 == 0 ? 4 : round % 3 == 1 ? 300 : 20000;
        std::uint32_t id = 0;
        CaptureStore<Element> batched;
        if (round % 4 != 0) {
            std::vector<Element> state;
            for (std::uint32_t n = 500 + upTo(3000); n > 0; --n)
                state.push_back({{}, {static_cast<std::int32_t>(upTo(times - 1))}, id++});
            std::stable_sort(state.begin(), state.end(),
                             [](const Element& a, const Element& b) { return a.time < b.time; });
            batched.assign(state);
        }
        CaptureStore<Element> single(batched);
        for (int step = 0; step < 40; ++step) {
            std::vector<Element> batch;
            std::vector<std::uint32_t> slots;
            const std::uint32_t near = upTo(times - 1);
            const int kind = static_cast<int>(upTo(3));
            // The first steps: batches of none, one and two, into the empty store too.
            for (std::uint32_t n = step < 3 ? static_cast<std::uint32_t>(step)
                                            : upTo(step % 10 == 0 ? 400 : 40);
                 n > 0; --n) {
                std::uint32_t t = near + upTo(3);
                if (kind == 1)
                    t = upTo(times - 1);
                else if (kind == 2 && upTo(2) == 0)
                    t = upTo(1) == 0 ? upTo(2) : times - 1 - upTo(2);
                // Inserted elements never count (odd ports, unique).
                batch.push_back({{}, {static_cast<std::int32_t>(std::min(t, times - 1))}, 2 * id++ + 1});
                const std::uint32_t slotKinds[] = {0, 0, 1, upTo(6), upTo(40), 0xFFFFFFFFu};
                slots.push_back(slotKinds[upTo(5)]);
            }
            // Same places: a slot repeated for a run of one time.
            for (std::size_t i = 1; i < batch.size(); ++i)
                if (batch[i].time == batch[i - 1].time && upTo(3) == 0)
                    slots[i] = slots[i - 1];
            std::vector<std::size_t> order(batch.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            if (kind != 3)
                std::stable_sort(order.begin(), order.end(),
                                 [&](std::size_t a, std::size_t b) { return batch[a].time < batch[b].time; });
            std::vector<Element> inOrder;
            std::vector<std::uint32_t> slotsInOrder;
            for (const std::size_t i : order) {
                inOrder.push_back(batch[i]);
                slotsInOrder.push_back(slots[i]);
            }
            // Even ports stored among them count.
            if (upTo(2) == 0) {
                std::vector<Element> others;
                for (std::uint32_t n = upTo(20); n > 0; --n)
                    others.push_back({{}, {static_cast<std::int32_t>(near + upTo(3))}, 2 * id++});
                std::stable_sort(others.begin(), others.end(),
                                 [](const Element& a, const Element& b) { return a.time < b.time; });
                batched.replaceSpan({}, others.begin(), others.end(), [](const Element&) {});
                single.replaceSpan({}, others.begin(), others.end(), [](const Element&) {});
            }

            batched.insertAtSlots(inOrder, slotsInOrder, counts);
            for (std::size_t i = 0; i < inOrder.size(); ++i)
                single.insertAtSlot(inOrder[i], slotsInOrder[i], counts);
            ASSERT_EQ(batched.size(), single.size()) << "round " << round << ", step " << step;
            ASSERT_EQ(Keys(Stored(batched)), Keys(Stored(single))) << "round " << round << ", step " << step;
        }
    }
}

// With a count of those ahead, an element goes right before the slot-th element of its time
// that counts, after at most that many of the elements that do not count right before it: each
// place found in the store as it was before the batch, a batch's elements of one place in the
// order given. As a plain vector does, for batches in time order into stores of every size.
TEST(CaptureStore, InsertsAfterAtMostTheElementsAheadOfItsSlot) {
    const auto counts = [](const Element& e) { return e.port % 2 == 0; };
    std::mt19937 random(41);
    const auto upTo = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % (n + 1)); };
    for (int round = 0; round < 200; ++round) {
        const std::uint32_t times = 1 + upTo(round % 2 == 0 ? 3 : 2000);
        std::uint32_t id = 0;
        std::vector<Element> plain;
        for (std::uint32_t n = round % 5 == 0 ? 0 : upTo(1500); n > 0; --n)
            plain.push_back({{}, {static_cast<std::int32_t>(upTo(times - 1))}, id++});
        std::stable_sort(plain.begin(), plain.end(),
                         [](const Element& a, const Element& b) { return a.time < b.time; });
        CaptureStore<Element> store;
        store.assign(plain);

        std::vector<Element> batch;
        std::vector<std::uint32_t> slots;
        std::vector<std::uint32_t> ahead;
        for (std::uint32_t n = upTo(60); n > 0; --n) {
            batch.push_back({{}, {static_cast<std::int32_t>(upTo(times - 1))}, 2 * id++ + 1});
            slots.push_back(upTo(4) == 0 ? 0xFFFFFFFFu : upTo(5));
            ahead.push_back(upTo(4) == 0 ? CaptureStore<Element>::AllAhead : upTo(4));
        }
        std::vector<std::size_t> order(batch.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return batch[a].time < batch[b].time; });
        std::vector<Element> inOrder;
        std::vector<std::uint32_t> slotsInOrder;
        std::vector<std::uint32_t> aheadInOrder;
        for (const std::size_t i : order) {
            inOrder.push_back(batch[i]);
            slotsInOrder.push_back(slots[i]);
            aheadInOrder.push_back(ahead[i]);
        }

        // Each place in the vector as it is, then all put in from the last place on.
        std::vector<std::pair<std::size_t, std::size_t>> places;
        for (std::size_t i = 0; i < inOrder.size(); ++i) {
            const Element& e = inOrder[i];
            std::size_t at = previous::FirstAtOrAfter(plain, e.time.sampleIndex);
            std::uint32_t seen = 0;
            std::uint32_t passed = 0;
            for (; at < plain.size() && plain[at].time == e.time; ++at) {
                if (counts(plain[at]) ? seen++ >= slotsInOrder[i]
                                      : seen == slotsInOrder[i] && passed++ >= aheadInOrder[i])
                    break;
            }
            places.emplace_back(at, i);
        }
        std::stable_sort(places.begin(), places.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = places.size(); k-- > 0;)
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(places[k].first),
                         inOrder[places[k].second]);

        store.insertAtSlots(inOrder, slotsInOrder, counts, &aheadInOrder);
        ASSERT_EQ(Keys(Stored(store)), Keys(plain)) << "round " << round;
    }
}

// SysEx elements are handed over with their payloads when the iterators move them.
TEST(CaptureStore, MovingIteratorsHandPayloadsOver) {
    CaptureStore<MIDI::RawSysExElement> store;
    std::vector<MIDI::RawSysExElement> batch(300);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        batch[i].time = {static_cast<std::int32_t>(i % 50)};
        batch[i].message.assign(100, static_cast<std::uint8_t>(i));
    }
    store.replaceSpan({}, std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()),
                      [](const auto&) {});
    std::vector<MIDI::RawSysExElement> stored;
    store.appendTo(stored);
    ASSERT_EQ(stored.size(), 300u);
    for (const MIDI::RawSysExElement& e : stored)
        EXPECT_EQ(e.message.size(), 100u);
    EXPECT_TRUE(std::all_of(batch.begin(), batch.end(), [](const auto& e) { return e.message.empty(); }));
}

} // namespace
