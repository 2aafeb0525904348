/*
 * Tests the C handle API for strings, lists and object holders, and the C++ wrappers over it.
 * Functions that return a handle pointer give out a per-thread result slot shared by a family of
 * functions, so callers copy the handle out, as in *sp_list_new(), before the next call of that
 * family overwrites it. ListBuilder assembles lists element by element and owns the result until
 * take. CountingClass supplies a holder class whose create and destroy calls are counted. The
 * tests cover printing, deep copies, refusal of cycles, very long and very deep lists, and move,
 * lock and unlock semantics.
 */
#include "core/ListSyntax.h"
#include "core/ObjectWrappers.h"
#include "support/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

namespace {

std::string printed(sp_list_obj list) {
    // Prints the list into a new string handle, copies the text out by its length so that inner
    // zero bytes survive, and frees the handle.
    sp_string_obj text = *sp_string_new_with_list(list);
    std::string result(sp_string_get_char(text), sp_string_get_length(text));
    sp_string_delete(&text);
    return result;
}

using testsupport::capturedOutput;

// Builds lists element by element; owns the list until taken.
class ListBuilder {
public:
    ListBuilder() : _list(*sp_list_new()) {}
    ~ListBuilder() { sp_list_delete(&_list); }

    ListBuilder& word(const char* text) {
        // The word becomes a one-node list. Moving it appends the node and empties element.
        sp_list_obj element = *sp_list_new_with_char(text);
        sp_list_push_back_move(&_list, &element);
        return *this;
    }
    ListBuilder& nested(ListBuilder& inner) {
        sp_list_obj taken = inner.take();
        // inner gives up its list, which becomes the value of a new one-node list appended here,
        // so it prints as a sublist.
        sp_list_obj element = *sp_list_new_from_list(&taken);
        sp_list_push_back_move(&_list, &element);
        return *this;
    }
    ListBuilder& holder(sp_c_object_obj holder) {
        sp_list_obj element = *sp_list_new();
        // A new node carries its own null holder. That holder is deleted and the node's value is
        // pointed at the given holder, so the node owns it from then on.
        sp_c_object_obj nullHolder{element.ptr->value};
        sp_c_object_delete(&nullHolder);
        element.ptr->value = holder.ptr;
        sp_list_push_back_move(&_list, &element);
        return *this;
    }
    // get returns a view; the builder keeps ownership and still deletes the list in its
    // destructor.
    sp_list_obj get() const { return _list; }
    sp_list_obj& ref() { return _list; }
    sp_list_obj take() {
        sp_list_obj list = _list;
        // Nulling the handle passes ownership to the caller, so the builder's destructor does not
        // delete the returned list.
        _list.ptr = nullptr;
        return list;
    }

private:
    sp_list_obj _list;
};

// A class of holders whose payload is one int, counting what its operations do.
struct CountingClass {
    static int created;
    static int destroyed;
    // create allocates the one-int payload, and destroy frees it and nulls the pointer. The
    // counters let tests see each call.
    static void create(void** payload) {
        ++created;
        *payload = std::malloc(sizeof(int));
    }
    static void destroy(void** payload) {
        ++destroyed;
        std::free(*payload);
        *payload = nullptr;
    }
    // The address of this empty function is the class's type id, which sp_c_object_is_of_type
    // compares against.
    static void typeIdFn() {}
    static _sp_c_object_class value() {
        return sp_c_object_class_value(&typeIdFn, &create, nullptr, &destroy);
    }
};
int CountingClass::created = 0;
int CountingClass::destroyed = 0;

TEST(ResultSlots, OneSlotPerFamilyAndThread) {
    ListBuilder source;
    source.word("a");
    sp_list_obj* first = sp_list_copy(source.get());
    const sp_list_obj firstCopy = *first;
    sp_list_obj* second = sp_list_copy(source.get());
    // Both copies return the same slot, so the second call replaced the handle the first pointer
    // showed. firstCopy kept that earlier handle so it can still be freed.
    EXPECT_EQ(first, second);
    EXPECT_NE(second->ptr, firstCopy.ptr);
    sp_list_obj taken = *second;
    sp_list_delete(&taken);
    sp_list_obj* another = sp_list_new_with_char("x");
    EXPECT_EQ(another, second); // same family: list unlock
    sp_list_delete(another);    // the slot's handle, deleted in place
    sp_list_obj keep = firstCopy;
    sp_list_delete(&keep);

    sp_list_obj* fresh = sp_list_new();
    // Copying a null handle does not hand back sp_list_new's slot.
    EXPECT_NE(static_cast<void*>(fresh), static_cast<void*>(sp_list_copy(sp_list_obj{nullptr})));
    sp_list_delete(fresh);

    const sp_string_obj* mine = sp_string_new(nullptr);
    const sp_string_obj* theirs = nullptr;
    // A call on another thread gets a different slot, so slots are per thread as well as per
    // family.
    std::thread([&] { theirs = sp_string_new(nullptr); }).join();
    EXPECT_NE(mine, theirs);
}

TEST(ResultSlots, FunctionsOfOtherFamiliesLeaveASlotAlone) {
    ListBuilder target;
    target.word("t");

    sp_string_obj source = *sp_string_new("s");
    sp_string_obj* copied = sp_string_copy(source);
    const _sp_string* copiedRecord = copied->ptr;
    // Setting a list's value from a string leaves the string family's slot untouched. The list
    // stores its own copy, so the slot's string is deleted separately below.
    sp_list_value_set_string(&target.ref(), *copied);
    EXPECT_EQ(copied->ptr, copiedRecord);
    sp_string_delete(copied); // the caller's copy, not the list's
    EXPECT_EQ(printed(target.get()), "( s )");

    sp_list_obj* unlocked = sp_list_new_with_char("u");
    const _sp_list* unlockedRecord = unlocked->ptr;
    sp_list_push_back(&target.ref(), *unlocked);
    // Neither push_back nor value_set_list moves the list slot's record; both copy from it.
    EXPECT_EQ(unlocked->ptr, unlockedRecord);
    sp_list_value_set_list(&target.ref(), *unlocked);
    EXPECT_EQ(unlocked->ptr, unlockedRecord);
    sp_list_delete(unlocked);
    EXPECT_EQ(printed(target.get()), "( ( u ) )");
    sp_string_delete(&source);
}

TEST(ResultSlots, MoveLockAndUnlockClearTheSource) {
    sp_string_obj string = *sp_string_new("abc");
    sp_string_obj* moved = sp_string_move(&string);
    EXPECT_EQ(string.ptr, nullptr);
    const _sp_string* record = moved->ptr;
    // Moving a handle onto itself returns the same slot and keeps its record.
    EXPECT_EQ(sp_string_move(moved), moved);
    EXPECT_EQ(moved->ptr, record);

    // Locking takes the record out of the handle. Unlocking moves it into a different slot and
    // clears the lock slot.
    sp_string_obj* locked = sp_string_lock(moved);
    EXPECT_EQ(moved->ptr, nullptr);
    sp_string_obj* unlocked = sp_string_unlock(locked);
    EXPECT_NE(locked, unlocked);
    EXPECT_EQ(locked->ptr, nullptr);
    EXPECT_STREQ(sp_string_get_char(*unlocked), "abc");
    sp_string_delete(unlocked);
}

TEST(Strings, LengthCutAndCopySemantics) {
    const std::string longText(70000, 'x');
    sp_string_obj cut = *sp_string_new(longText.c_str());
    // 70000 characters exceed the limit, so the string is cut to sp_string_max_length, 65535.
    EXPECT_EQ(sp_string_get_length(cut), 65535u);
    EXPECT_EQ(sp_string_get_length(cut), sp_string_max_length());
    EXPECT_EQ(std::strlen(sp_string_get_char(cut)), 65535u);

    // A zero byte ends the copy; the rest of the length stays, zero-filled.
    sp_string_obj zeroed = *sp_string_new_with_length("ab\0cd", 5);
    EXPECT_EQ(sp_string_get_length(zeroed), 5u);
    // Six bytes are compared: the five of the length and the terminating zero.
    EXPECT_EQ(std::memcmp(sp_string_get_char(zeroed), "ab\0\0\0", 6), 0);
    sp_string_obj ab = *sp_string_new("ab");
    // Equality includes the full length, so "ab" with three trailing zeros differs from "ab" until
    // the length is set to 2.
    EXPECT_FALSE(sp_string_eq(zeroed, ab));
    sp_string_set_with_length(&zeroed, "ab", 2);
    EXPECT_TRUE(sp_string_eq(zeroed, ab));
    sp_string_obj copy = *sp_string_copy(cut);
    EXPECT_TRUE(sp_string_eq(copy, cut));

    // to_char hands over a malloc'd buffer and empties the handle, so a second call on the emptied
    // handle returns null.
    char* bytes = sp_string_to_char(&ab);
    EXPECT_STREQ(bytes, "ab");
    EXPECT_EQ(ab.ptr, nullptr);
    std::free(bytes);
    EXPECT_EQ(sp_string_to_char(&ab), nullptr);

    for (sp_string_obj* s : {&cut, &zeroed, &copy}) {
        sp_string_delete(s);
        EXPECT_EQ(s->ptr, nullptr);
    }
    sp_string_delete(&cut); // a null handle is left alone
}

TEST(Strings, PrintWritesTheTextOrTheError) {
    sp_string_obj text = *sp_string_new("hello");
    ::testing::internal::CaptureStdout();
    sp_string_print(text);
    // A null handle prints the error form instead of text.
    sp_string_print(sp_string_obj{nullptr});
    EXPECT_EQ(capturedOutput(), "hello\n() ;string error\n");
    sp_string_delete(&text);
}

// A table row: a name, a function that builds a list with the given builder, which keeps
// ownership, and the printed text expected.
struct PrintCase {
    const char* name;
    std::function<sp_list_obj(ListBuilder&)> build;
    std::string expected;
};

// Gives gtest the case name for failure messages instead of a byte dump.
void PrintTo(const PrintCase& c, std::ostream* out) {
    *out << c.name;
}

class ListPrinting : public ::testing::TestWithParam<PrintCase> {};

TEST_P(ListPrinting, Table) {
    ListBuilder builder;
    EXPECT_EQ(printed(GetParam().build(builder)), GetParam().expected);
}

sp_c_object_obj foreignHolder() {
    return *sp_c_object_new(CountingClass::value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListPrinting,
    ::testing::Values(
        PrintCase{"NullHandle", [](ListBuilder&) { return sp_list_obj{nullptr}; }, "()"},
        PrintCase{"Empty", [](ListBuilder& b) { return b.get(); }, "( )"},
        PrintCase{"Words", [](ListBuilder& b) { return b.word("a").word("b").get(); }, "( a b )"},
        PrintCase{"Nested",
                  [](ListBuilder& b) {
                      ListBuilder inner;
                      inner.word("b").word("c");
                      return b.word("a").nested(inner).get();
                  },
                  "( a ( b c ) )"},
        PrintCase{"TextsStayUnquoted", [](ListBuilder& b) { return b.word("two words").word("\"q\"").get(); },
                  "( two words \"q\" )"},
        PrintCase{"ForeignSecondElement",
                  [](ListBuilder& b) { return b.word("a").holder(foreignHolder()).get(); },
                  "\n() ; value error in sublist\n"},
        PrintCase{"ForeignFirstElementAddsNothing",
                  [](ListBuilder& b) { return b.holder(foreignHolder()).word("a").get(); }, "( a )"},
        PrintCase{"ErrorStaysInItsSublist",
                  [](ListBuilder& b) {
                      // The foreign holder's error replaces only the sublist that holds it, so a
                      // and c around it still print. As the second element of the top list it
                      // replaces the whole output, and as the first element it prints nothing at
                      // all.
                      ListBuilder inner;
                      inner.word("b").holder(foreignHolder());
                      return b.word("a").nested(inner).word("c").get();
                  },
                  "( a \n() ; value error in sublist\n c )"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lists, LengthKindsAndViews) {
    sp_list_obj list = *sp_list_new();
    EXPECT_EQ(sp_list_get_length(list), 0u);
    // A new list is one node whose value is a null holder, so it counts both as null and as a
    // holder, yet its length is 0.
    EXPECT_TRUE(sp_list_value_is_null(list));
    EXPECT_TRUE(sp_list_value_is_c_object(list)); // a null holder counts

    sp_string_obj a = *sp_string_new("a");
    sp_list_value_set_string_move(&list, &a);
    EXPECT_EQ(a.ptr, nullptr);
    EXPECT_EQ(sp_list_get_length(list), 1u);
    EXPECT_TRUE(sp_list_value_is_string(list));
    EXPECT_FALSE(sp_list_value_is_list(list));
    EXPECT_STREQ(sp_list_car_char(list), "a");
    // car_list of a string value gives a null view.
    EXPECT_EQ(sp_list_car_list(list).ptr, nullptr);

    sp_list_obj bc = *sp_list_new_with_char("b");
    sp_list_obj c = *sp_list_new_with_char("c");
    sp_list_push_back_move(&bc, &c);
    // Appending bc links both of its nodes, which brings the length to 3 and empties bc.
    sp_list_push_back_move(&list, &bc);
    EXPECT_EQ(bc.ptr, nullptr);
    EXPECT_EQ(sp_list_get_length(list), 3u);
    EXPECT_STREQ(sp_list_car_char(sp_list_cdr(list)), "b");
    EXPECT_STREQ(sp_list_car_char(sp_list_last(list)), "c");

    _sp_list* formerFirst = list.ptr;
    // Reverse relinks the nodes in place: the former head becomes the last node and its next is
    // null.
    sp_list_obj reversed = sp_list_reverse(list);
    EXPECT_STREQ(sp_list_car_char(reversed), "c");
    EXPECT_EQ(sp_list_last(reversed).ptr, formerFirst);
    EXPECT_EQ(formerFirst->next, nullptr);
    list = reversed;

    sp_list_obj front = *sp_list_new_with_char("z");
    sp_list_push_front_move(&list, &front);
    sp_list_push_front(&list, front);
    EXPECT_EQ(printed(list), "( c b a )");
    EXPECT_NE(front.ptr, nullptr); // not taken
    sp_list_delete(&front);

    // Null handles have length 0 and count as null but not as a string. cdr and reverse of them
    // return null views.
    EXPECT_EQ(sp_list_get_length(sp_list_obj{nullptr}), 0u);
    EXPECT_TRUE(sp_list_value_is_null(sp_list_obj{nullptr}));
    EXPECT_FALSE(sp_list_value_is_string(sp_list_obj{nullptr}));
    EXPECT_EQ(sp_list_cdr(sp_list_obj{nullptr}).ptr, nullptr);
    EXPECT_EQ(sp_list_reverse(sp_list_obj{nullptr}).ptr, nullptr);
    sp_list_delete(&list);
    EXPECT_EQ(list.ptr, nullptr);
}

TEST(Lists, SetNullEmptiesTheFirstSlotAndKeepsItsKind) {
    ListBuilder inner;
    inner.word("x");
    ListBuilder builder;
    builder.nested(inner).word("tail");
    // set_null empties the first value but keeps its kind, so the node stays list-valued and
    // prints as (). The test expects only that one node to remain.
    sp_list_value_set_null(&builder.ref());
    const sp_list_obj list = builder.get();
    EXPECT_EQ(sp_list_get_length(list), 1u);
    EXPECT_FALSE(sp_list_value_is_null(list));
    EXPECT_TRUE(sp_list_value_is_list(list));
    EXPECT_EQ(sp_list_car_list(list).ptr, nullptr);
    EXPECT_EQ(printed(list), "( () )");

    sp_list_obj copy = *sp_list_copy(list);
    EXPECT_TRUE(sp_list_value_is_list(copy));
    EXPECT_EQ(printed(copy), "( () )");
    sp_list_delete(&copy);

    sp_list_obj strings = *sp_list_new_with_char("s");
    sp_list_value_set_null(&strings);
    EXPECT_TRUE(sp_list_value_is_string(strings));
    EXPECT_EQ(sp_list_car_char(strings), nullptr);
    // A null string value prints as nothing between the two spaces.
    EXPECT_EQ(printed(strings), "(  )");
    sp_list_delete(&strings);
}

TEST(Lists, CopyIsDeepAndDropsForeignHolders) {
    ListBuilder inner;
    inner.word("b");
    ListBuilder builder;
    builder.word("a").nested(inner).holder(foreignHolder());
    sp_list_obj copy = *sp_list_copy(builder.get());
    EXPECT_EQ(sp_list_get_length(copy), 3u);
    EXPECT_NE(sp_list_car_list(sp_list_cdr(copy)).ptr, sp_list_car_list(sp_list_cdr(builder.get())).ptr);
    // The foreign holder becomes a null value in the copy, while the sublist is copied to new
    // nodes.
    EXPECT_TRUE(sp_list_value_is_null(sp_list_last(copy)));
    sp_list_delete(&copy);

    ListBuilder foreignFirst;
    foreignFirst.holder(foreignHolder());
    copy = *sp_list_copy(foreignFirst.get());
    // With the foreign holder as the only element, the copy is an empty list of length 0 with no
    // next node.
    EXPECT_EQ(sp_list_get_length(copy), 0u);
    EXPECT_TRUE(sp_list_value_is_null(copy));
    EXPECT_EQ(sp_list_cdr(copy).ptr, nullptr);
    sp_list_delete(&copy);
}

TEST(Lists, AppendingEmptyListsAndItselfChangesNothing) {
    ListBuilder builder;
    builder.word("a");
    sp_list_obj empty = *sp_list_new();
    // Appending an empty list consumes its handle but adds no element.
    sp_list_push_back_move(&builder.ref(), &empty);
    EXPECT_EQ(empty.ptr, nullptr);
    EXPECT_EQ(printed(builder.get()), "( a )");

    // Appending a list to itself or to its own tail, and setting its value to itself, are all
    // refused and leave it unchanged.
    sp_list_push_back_move(&builder.ref(), &builder.ref());
    EXPECT_EQ(printed(builder.get()), "( a )");
    builder.word("b");
    sp_list_obj tail = sp_list_cdr(builder.get());
    sp_list_push_back_move(&builder.ref(), &tail);
    EXPECT_EQ(printed(builder.get()), "( a b )");
    sp_list_value_set_list_move(&builder.ref(), &builder.ref());
    EXPECT_EQ(printed(builder.get()), "( a b )");

    // Appending a copy of itself is fine.
    sp_list_push_back(&builder.ref(), builder.get());
    EXPECT_EQ(printed(builder.get()), "( a b a b )");

    sp_list_obj target = *sp_list_new();
    sp_list_obj words = *sp_list_new_with_char("x");
    sp_list_push_back_move(&target, &words);
    // An empty target takes the appended node in place of its own empty one, printing ( x ) and
    // not ( () x ).
    EXPECT_EQ(printed(target), "( x )");
    sp_list_delete(&target);
}

TEST(Lists, ATailCannotTakeInTheChainItBelongsTo) {
    // Either would close the chain into a cycle through the tail.
    ListBuilder builder;
    builder.word("a").word("b");
    sp_list_obj tail = sp_list_cdr(builder.get());
    // Pushing the head onto its own tail is refused: the head handle stays set and the tail still
    // ends the chain.
    sp_list_push_back_move(&tail, &builder.ref());
    ASSERT_NE(builder.get().ptr, nullptr);
    EXPECT_EQ(tail.ptr->next, nullptr);
    // Setting the tail's value to the head is refused too, so the tail keeps its string value.
    sp_list_value_set_list_move(&tail, &builder.ref());
    ASSERT_NE(builder.get().ptr, nullptr);
    EXPECT_TRUE(sp_list_value_is_string(tail));
    EXPECT_EQ(printed(builder.get()), "( a b )");

    // An empty tail is refused too, not deleted out of its chain.
    ListBuilder withHole;
    withHole.word("a");
    // Links an empty node by hand as the second node, so its cdr view is an empty tail of the same
    // chain.
    withHole.ref().ptr->next = sp_list_new()->ptr;
    sp_list_obj hole = sp_list_cdr(withHole.get());
    // The hole keeps its node, and the length stays 2.
    sp_list_push_back_move(&withHole.ref(), &hole);
    EXPECT_EQ(hole.ptr, sp_list_cdr(withHole.get()).ptr);
    EXPECT_EQ(sp_list_get_length(withHole.get()), 2u);
}

// The list ( a b c ), its nodes linked in each way the core links them.
sp_list_obj appendedChain() {
    ListBuilder builder;
    // The builder appends each word, and take hands over the whole chain.
    builder.word("a").word("b").word("c");
    return builder.take();
}

struct ChainCase {
    const char* how;
    sp_list_obj (*make)();
};

const ChainCase ChainCases[] = {
    {"appended", &appendedChain},
    {"moved into an empty list",
     [] {
         sp_list_obj target = *sp_list_new();
         sp_list_obj chain = appendedChain();
         // Moving the chain into an empty target links it through the target's node.
         sp_list_push_back_move(&target, &chain);
         return target;
     }},
    {"copied",
     [] {
         sp_list_obj original = appendedChain();
         sp_list_obj copy = *sp_list_copy(original);
         sp_list_delete(&original);
         return copy;
     }},
    {"parsed",
     [] {
         sp_string_obj text = *sp_string_new("a b c");
         // The lexer's tokens and the parser's list are separate. Both intermediates are freed and
         // only the parsed list is returned.
         sp_list_obj tokens = *sp_lexer(text);
         sp_list_obj parsed = *sp_parser(tokens);
         sp_list_delete(&tokens);
         sp_string_delete(&text);
         return parsed;
     }},
    {"reversed",
     [] {
         ListBuilder builder;
         builder.word("c").word("b").word("a");
         return sp_list_reverse(builder.take());
     }},
};

TEST(Lists, NoTailTakesInItsChainHoweverTheChainWasLinked) {
    for (const ChainCase& chain : ChainCases) {
        SCOPED_TRACE(chain.how);
        const sp_list_obj list = chain.make();
        ASSERT_EQ(printed(list), "( a b c )");
        // Both the second node and the last node are tried as the tail that must refuse the head.
        for (sp_list_obj tail : {sp_list_cdr(list), sp_list_last(list)}) {
            // Taken in, the chain would be a cycle that nothing could print or delete.
            sp_list_obj head = list;
            sp_list_push_back_move(&tail, &head);
            ASSERT_EQ(head.ptr, list.ptr);
            sp_list_value_set_list_move(&tail, &head);
            ASSERT_EQ(head.ptr, list.ptr);
            EXPECT_EQ(printed(list), "( a b c )");
        }
        // list is const, so a mutable copy of the handle is deleted.
        sp_list_obj owned = list;
        sp_list_delete(&owned);
    }
}

TEST(Lists, LongListsBuildAtTheFrontAndAtTheBack) {
    // Far more than could be built if each addition walked the list it joins.
    constexpr int Length = 300000;
    const std::string lastWord = std::to_string(Length - 1);

    sp_list_obj front = *sp_list_new();
    for (int i = 0; i < Length; ++i) {
        sp_list_obj element = *sp_list_new_with_char(std::to_string(i).c_str());
        // The growing list is appended behind each new one-node element, so the newest number ends
        // up first and front is emptied each time.
        sp_list_push_back_move(&element, &front);
        ASSERT_EQ(front.ptr, nullptr);
        front = element;
    }
    // At the back through a view of the last node, as a list without a tail pointer allows.
    sp_list_obj back = *sp_list_new();
    sp_list_obj tail = back;
    for (int i = 0; i < Length; ++i) {
        sp_list_obj element = *sp_list_new_with_char(std::to_string(i).c_str());
        sp_list_push_back_move(&tail, &element);
        ASSERT_EQ(element.ptr, nullptr);
        // tail moves on to the new last node, so each append starts at the end.
        tail = sp_list_last(tail);
    }

    EXPECT_EQ(sp_list_get_length(front), static_cast<uint64_t>(Length));
    EXPECT_STREQ(sp_list_car_char(front), lastWord.c_str());
    EXPECT_STREQ(sp_list_car_char(sp_list_last(front)), "0");
    EXPECT_EQ(sp_list_get_length(back), static_cast<uint64_t>(Length));
    EXPECT_STREQ(sp_list_car_char(back), "0");
    EXPECT_STREQ(sp_list_car_char(sp_list_last(back)), lastWord.c_str());

    // Neither end of such a list can take in the other.
    for (sp_list_obj list : {front, back}) {
        sp_list_obj head = list;
        sp_list_obj last = sp_list_last(list);
        // The last node may not take in the head, and the head may not take in its own last node.
        // The length stays at Length.
        sp_list_push_back_move(&last, &head);
        EXPECT_EQ(head.ptr, list.ptr);
        sp_list_push_back_move(&head, &last);
        EXPECT_EQ(last.ptr, sp_list_last(list).ptr);
        EXPECT_EQ(sp_list_get_length(list), static_cast<uint64_t>(Length));
    }
    sp_list_delete(&front);
    sp_list_delete(&back);
}

TEST(Lists, LongAndDeepListsNeedNoRecursion) {
    // 300000 elements: recursing along `next` would exhaust the stack.
    sp_list_obj longList = *sp_list_new_with_char("w");
    _sp_list* tail = longList.ptr;
    for (int i = 1; i < 300000; ++i) {
        sp_list_obj node = *sp_list_new_with_char("w");
        // Nodes are linked through next by hand, which builds a 300000-node list without walking
        // it.
        tail->next = node.ptr;
        tail = node.ptr;
    }
    // The printed text stops at the string length limit of 65535.
    EXPECT_EQ(printed(longList).size(), 65535u);
    sp_list_obj copy = *sp_list_copy(longList);
    EXPECT_EQ(sp_list_get_length(copy), 300000u);
    sp_list_delete(&copy);
    sp_list_delete(&longList);

    // The depth goes ten levels past the nesting limit.
    const int depth = sp::ListMaxDepth + 10;
    sp_list_obj deep = *sp_list_new_with_char("core");
    for (int i = 0; i < depth; ++i) {
        // Each round wraps the list in a new one-node list that takes over the previous handle.
        deep = *sp_list_new_from_list(&deep);
    }
    ::testing::internal::CaptureStdout();
    const std::string text = printed(deep);
    sp_list_obj deepCopy = *sp_list_copy(deep);
    // Printing and copying each report the depth limit once. The printed text carries the error
    // instead of the innermost word, and the copy is null.
    EXPECT_EQ(capturedOutput(), "sp_core: list nesting too deep\nsp_core: list nesting too deep\n");
    EXPECT_NE(text.find("nesting too deep"), std::string::npos);
    EXPECT_EQ(text.find("core"), std::string::npos);
    EXPECT_EQ(deepCopy.ptr, nullptr);
    sp_list_delete(&deep);
}

TEST(Holders, OwnedNonOwnedNullAndSlots) {
    CountingClass::created = CountingClass::destroyed = 0;
    sp_c_object_obj owned = *sp_c_object_new(CountingClass::value());
    EXPECT_EQ(CountingClass::created, 1);
    EXPECT_NE(sp_c_object_raw(owned), nullptr);
    // The type check compares against CountingClass's typeIdFn address.
    EXPECT_TRUE(sp_c_object_is_of_type(owned, &CountingClass::typeIdFn));
    EXPECT_FALSE(sp_c_object_is_sp_string(owned));
    EXPECT_EQ(sp_c_object_get_string_value(owned).ptr, nullptr);
    // A counting holder holds no list, so locking it as a list gives null.
    EXPECT_EQ(sp_c_object_lock_list_obj(&owned), nullptr);
    sp_c_object_delete(&owned);
    EXPECT_EQ(CountingClass::destroyed, 1);
    EXPECT_EQ(owned.ptr, nullptr);

    int payload = 7;
    // A non-owned holder points at the caller's int and has no destroy function, so deleting the
    // holder leaves the int intact.
    sp_c_object_obj borrowed = *sp_c_object_new_from_pointer_non_owned(&payload, sp::TypeId<void>::value());
    EXPECT_EQ(sp_c_object_raw(borrowed), &payload);
    EXPECT_EQ(sp_c_object_get_object_class(borrowed).destroy, nullptr);
    sp_c_object_delete(&borrowed);
    EXPECT_EQ(payload, 7);

    sp_c_object_obj nothing = *sp_c_object_new_null();
    EXPECT_EQ(sp_c_object_raw(nothing), nullptr);
    // A null holder has no payload and no type id, and a null handle answers the same.
    EXPECT_EQ(sp_c_object_get_type_id(nothing), nullptr);
    sp_c_object_delete(&nothing);
    EXPECT_EQ(sp_c_object_get_type_id(sp_c_object_obj{nullptr}), nullptr);
    EXPECT_FALSE(sp_c_object_is_sp_list(sp_c_object_obj{nullptr}));

    sp_c_object_obj stringHolder = *sp_c_object_new_sp_string_obj();
    EXPECT_TRUE(sp_c_object_is_sp_string(stringHolder));
    // Locking hands out the holder's string slot and hides it from sp_c_object_raw until unlock
    // returns it. The string is stored by moving a new handle's record into the slot.
    sp_string_obj* slot = sp_c_object_lock_string_obj(&stringHolder);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(sp_c_object_raw(stringHolder), nullptr);
    slot->ptr = sp_string_new("held")->ptr;
    sp_c_object_unlock_string_obj(&stringHolder, slot);
    EXPECT_STREQ(sp_string_get_char(sp_c_object_get_string_value(stringHolder)), "held");
    sp_string_obj held = sp_c_object_get_string_value(stringHolder);
    sp_string_delete(&held); // the holder frees its slot only
    sp_c_object_delete(&stringHolder);
}

TEST(Wrappers, StringAndListOwnTheirHandles) {
    sp::String text("abc");
    sp::String copy(text);
    EXPECT_TRUE(text.value() == copy.value());
    // Moving a String empties the source handle.
    sp::String moved(std::move(copy));
    EXPECT_EQ(copy.v().ptr, nullptr);
    moved.set("xy", 2);
    EXPECT_STREQ(moved.value().getChar(), "xy");
    EXPECT_EQ(moved.value().getLength(), 2u);

    sp::List list;
    EXPECT_TRUE(list.value().isNull());
    list.setString(text);
    EXPECT_TRUE(list.value().isString());
    EXPECT_STREQ(text.value().getChar(), "abc"); // copied, not taken
    sp::List nested;
    nested.setString(std::move(moved));
    EXPECT_EQ(moved.v().ptr, nullptr);
    list.setList(nested);
    EXPECT_TRUE(list.value().isList());
    EXPECT_EQ(list.value().car().length(), 1u);
    // Setting a list's value from itself by move keeps it list-valued.
    list.setList(std::move(list));
    EXPECT_TRUE(list.value().isList());

    sp::List two(sp_list_new_with_char("a"));
    sp_list_obj b = *sp_list_new_with_char("b");
    sp_list_push_back_move(&two.v(), &b);
    const sp::List::Value view = two.value();
    const sp::List::Value last = view.last();
    EXPECT_EQ(view.length(), 2u);
    // reverse relinks the nodes. Its new head is written back into two's handle, which the earlier
    // views read through.
    const sp::List::Value reversed = view.reverse();
    two.v().ptr = reversed.node();
    EXPECT_EQ(view.length(), 2u); // follows the handle variable
    // The former last node is now the head.
    EXPECT_EQ(last.node(), two.v().ptr);

    sp::Object object(sp_c_object_new(CountingClass::value()));
    // After setObject the object handle stays set, and the list still has two nodes with a string
    // first value.
    two.setObject(std::move(object));
    EXPECT_NE(object.v().ptr, nullptr);
    EXPECT_EQ(two.value().length(), 2u);
    EXPECT_TRUE(two.value().isString());

    two.setNull();
    // setNull leaves one node, and clear then empties the list to null.
    EXPECT_EQ(two.value().length(), 1u);
    two.clear();
    EXPECT_TRUE(two.value().isNull());
}

} // namespace
