/*
 * Implements list records: singly linked nodes, each owning one value holder. The holder's class
 * type id marks it as a string slot, a list slot or something else, and string and list slots own
 * the records they point to. An empty list is a single node whose holder has no slot. Printing,
 * copying and deleting walk nested lists with explicit stacks or splicing rather than recursion.
 * Printing and copying stop at ListMaxDepth. A hidden per-node flag lets the list-into-list
 * operations refuse to close cycles cheaply. The exported C functions build, query and change
 * lists and hand results out through ToResultSlot under the roles shown.
 */
#include "core/ListObject.h"

#include "core/StringObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace sp {

namespace {

// Stands in for the whole text of a sublist that holds an unprintable element.
const char* const SublistErrorText = "\n() ; value error in sublist\n";
const char* const TooDeepText = "\n() ; nesting too deep\n";

void reportTooDeep() {
    std::printf("sp_core: %s\n", "list nesting too deep");
}

bool isStringHolder(const _sp_c_object* holder) noexcept {
    // The kind of a holder is decided only by its class type id. The slot itself may still be
    // empty.
    return holder != nullptr && holder->objectClass.typeId == TypeId<sp_string_obj>::value();
}

bool isListHolder(const _sp_c_object* holder) noexcept {
    return holder != nullptr && holder->objectClass.typeId == TypeId<sp_list_obj>::value();
}

bool isEmpty(const _sp_list* list) noexcept {
    // Looks only at the first node. A node from NewEmptyListRecord has a holder with null raw, so
    // it counts as empty.
    return list == nullptr || list->value == nullptr || list->value->raw == nullptr;
}

// The handle in a string or list holder's slot; null when the slot is missing or empty.
_sp_string* heldString(const _sp_c_object* holder) noexcept {
    return isStringHolder(holder) && holder->raw != nullptr ? static_cast<sp_string_obj*>(holder->raw)->ptr
                                                            : nullptr;
}

_sp_list* heldList(const _sp_c_object* holder) noexcept {
    return isListHolder(holder) && holder->raw != nullptr ? static_cast<sp_list_obj*>(holder->raw)->ptr
                                                          : nullptr;
}

void deleteHolder(_sp_c_object* holder) noexcept {
    sp_c_object_obj handle{holder};
    sp_c_object_delete(&handle);
}

// Empties the holder's string or list slot, deleting what it referred to.
void releaseHeldValue(_sp_c_object* holder) noexcept {
    // Only string and list slots are emptied. Other holders, and the holder itself, stay in place.
    if (isStringHolder(holder) && holder->raw != nullptr) {
        auto* slot = static_cast<sp_string_obj*>(holder->raw);
        DeleteStringRecord(slot->ptr);
        slot->ptr = nullptr;
    } else if (isListHolder(holder) && holder->raw != nullptr) {
        auto* slot = static_cast<sp_list_obj*>(holder->raw);
        DeleteListRecord(slot->ptr);
        slot->ptr = nullptr;
    }
}

// A holder of a string or list class with an empty slot; null when memory runs out.
_sp_c_object* newSlotHolder(_sp_c_object_class objectClass) noexcept {
    auto* holder = static_cast<_sp_c_object*>(std::malloc(sizeof(_sp_c_object)));
    if (holder == nullptr) {
        return nullptr;
    }
    holder->raw = nullptr;
    holder->objectClass = objectClass;
    // The class's create function fills raw. If raw is still null afterwards, creation failed and
    // the memory is freed.
    objectClass.create(&holder->raw);
    if (holder->raw == nullptr) {
        std::free(holder);
        return nullptr;
    }
    return holder;
}

// Makes the list one element holding the given holder; the list's old contents are deleted.
void replaceWithSingleValue(_sp_list* list, _sp_c_object* holder) noexcept {
    // The first node itself is kept, so handles to the list stay valid. Its tail, its held value
    // and its holder are freed before the new holder is put in.
    DeleteListRecord(list->next);
    list->next = nullptr;
    releaseHeldValue(list->value);
    deleteHolder(list->value);
    list->value = holder;
}

// Every node is allocated with one flag behind its public record: set once the core links
// the node behind another, so a node whose flag is clear heads its chain. That lets the
// cycle refusal skip walking a long chain that could only reach such a node by being it.
// Nodes linked by hand through `next` are outside this bookkeeping.
struct NodeAllocation {
    _sp_list record;
    bool mayHavePredecessor;
};
// The record must start the allocation, so that casting a record pointer back to its
// NodeAllocation, and freeing the record, both reach the whole allocation.
static_assert(std::is_standard_layout_v<NodeAllocation> && offsetof(NodeAllocation, record) == 0,
              "a node's record must start its allocation");

bool mayHavePredecessor(const _sp_list* node) noexcept {
    // Valid only for nodes made by NewEmptyListRecord, since only those carry the flag.
    return reinterpret_cast<const NodeAllocation*>(node)->mayHavePredecessor;
}

void setMayHavePredecessor(_sp_list* node, bool value) noexcept {
    reinterpret_cast<NodeAllocation*>(node)->mayHavePredecessor = value;
}

bool chainContains(const _sp_list* chain, const _sp_list* node) noexcept {
    for (; chain != nullptr; chain = chain->next) {
        if (chain == node) {
            return true;
        }
    }
    return false;
}

// True when one chain runs into the other (one is the other or a tail of it): joining
// them would close a cycle. Costs a walk of `a` only, unless `a` may follow another node.
bool chainsShareNodes(const _sp_list* a, const _sp_list* b) noexcept {
    // The first walk finds b inside a's chain. The second walk finds a inside b's chain, and it is
    // needed only when a may follow another node; a head node could only lie in b by being b,
    // which the first walk already covers. Example: a = x→y→z and b = y is caught by the first
    // walk; a = y and b = x's chain is caught by the second walk.
    return a != nullptr && b != nullptr &&
           (chainContains(a, b) || (mayHavePredecessor(a) && chainContains(b, a)));
}

void appendCapped(std::string& text, const char* bytes, std::size_t length) {
    // The text never grows past StringMaxLength: each piece is cut to the room that is left, and
    // dropped once the text is full.
    if (text.size() < StringMaxLength) {
        text.append(bytes, std::min<std::size_t>(length, StringMaxLength - text.size()));
    }
}

void appendCapped(std::string& text, const std::string& piece) {
    appendCapped(text, piece.data(), piece.size());
}

// Prints iteratively: one frame per open nested list, the elements of each list walked along next.
std::string printList(const _sp_list* list) {
    if (list == nullptr) {
        return "()";
    }
    struct Frame {
        const _sp_list* node;
        bool first;
        bool failed;
        std::string text;
    };
    std::vector<Frame> stack;
    // Example: (a (b)) prints as "( a ( b ) )", and an empty list prints as "( )".
    stack.push_back({list, true, false, "( "});
    bool tooDeep = false;
    std::string finished;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.node == nullptr || frame.failed) {
            if (frame.failed) {
                // A failed frame's text, including anything already collected, is replaced by the
                // error text. A failed root frame makes the error text the whole result.
                finished = SublistErrorText;
            } else {
                finished = std::move(frame.text);
                appendCapped(finished, ")", 1);
            }
            stack.pop_back();
            if (stack.empty()) {
                break;
            }
            Frame& parent = stack.back();
            appendCapped(parent.text, finished);
            appendCapped(parent.text, " ", 1);
            // The parent moves past the node whose nested list has just been finished.
            parent.node = parent.node->next;
            parent.first = false;
            continue;
        }
        const _sp_c_object* holder = frame.node->value;
        if (isStringHolder(holder)) {
            if (const _sp_string* string = heldString(holder)) {
                appendCapped(frame.text, string->data, ::strnlen(string->data, string->length));
            }
            appendCapped(frame.text, " ", 1);
        } else if (isListHolder(holder)) {
            const _sp_list* nested = heldList(holder);
            if (nested == nullptr) {
                appendCapped(frame.text, "() ", 3);
            } else if (stack.size() >= static_cast<std::size_t>(ListMaxDepth)) {
                tooDeep = true;
                appendCapped(frame.text, TooDeepText, std::strlen(TooDeepText));
                appendCapped(frame.text, " ", 1);
            } else {
                stack.push_back({nested, true, false, "( "});
                continue; // the parent moves on when the nested list is finished
            }
        } else if (!frame.first) {
            frame.failed = true;
            continue;
        }
        frame.node = frame.node->next;
        frame.first = false;
    }
    if (tooDeep) {
        reportTooDeep();
    }
    return finished;
}

// Copies iteratively; other holders become null holders. Null when memory runs out or the
// nesting is too deep.
_sp_list* copyList(const _sp_list* source) {
    _sp_list* root = NewEmptyListRecord();
    if (root == nullptr) {
        return nullptr;
    }
    struct Frame {
        const _sp_list* source;
        _sp_list* tail;
        bool started;
    };
    std::vector<Frame> stack;
    stack.push_back({source, root, false});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.source == nullptr) {
            stack.pop_back();
            continue;
        }
        _sp_list* target = frame.tail;
        // The first node of each list, whether root or a nested copy, already exists, so started
        // marks when later nodes have to be made. They are linked with LinkListNodes so that their
        // flags are set.
        if (frame.started) {
            target = NewEmptyListRecord();
            if (target == nullptr) {
                DeleteListRecord(root);
                return nullptr;
            }
            LinkListNodes(frame.tail, target);
            frame.tail = target;
        }
        frame.started = true;
        const _sp_c_object* holder = frame.source->value;
        // The source pointer moves on before any nested push, so the parent resumes at its next
        // node once the nested frame is popped.
        frame.source = frame.source->next;

        if (isStringHolder(holder) || isListHolder(holder)) {
            // Turn the node's null holder into an empty slot holder of the same kind.
            _sp_c_object* value = target->value;
            value->objectClass = holder->objectClass;
            holder->objectClass.create(&value->raw);
            if (value->raw == nullptr) {
                // The class is reset so that deleting the root does not treat the leftover raw
                // pointer as a slot.
                value->objectClass = _sp_c_object_class{};
                DeleteListRecord(root);
                return nullptr;
            }
            if (const _sp_string* string = heldString(holder)) {
                // The copy ends at the first NUL within the string's length. A holder of any other
                // kind keeps its null holder, so it copies as an empty node.
                _sp_string* copy = NewStringRecord(string->data, ::strnlen(string->data, string->length));
                if (copy == nullptr) {
                    DeleteListRecord(root);
                    return nullptr;
                }
                static_cast<sp_string_obj*>(value->raw)->ptr = copy;
            } else if (const _sp_list* nested = heldList(holder)) {
                if (stack.size() >= static_cast<std::size_t>(ListMaxDepth)) {
                    reportTooDeep();
                    DeleteListRecord(root);
                    return nullptr;
                }
                _sp_list* nestedCopy = NewEmptyListRecord();
                if (nestedCopy == nullptr) {
                    DeleteListRecord(root);
                    return nullptr;
                }
                // The nested copy is attached before it is filled, so deleting the root on a later
                // failure frees it as well.
                static_cast<sp_list_obj*>(value->raw)->ptr = nestedCopy;
                stack.push_back({nested, nestedCopy, false});
            }
        }
    }
    return root;
}

template <SlotRole Role>
sp_list_obj* listResult(_sp_list* record) noexcept {
    return ToResultSlot<sp_list_obj, Role>(record);
}

// A new one-element list holding the handle in a new slot holder; null when memory runs out.
template <typename Handle>
_sp_list* newSingleValueList(Handle handle) noexcept {
    _sp_list* list = NewEmptyListRecord();
    // Both allocations are tried before either is checked, so a failure of either frees both and
    // takes nothing from the handle.
    _sp_c_object* holder = newSlotHolder(ObjectClassNonCopyable<Handle>());
    if (list == nullptr || holder == nullptr) {
        DeleteListRecord(list);
        deleteHolder(holder);
        return nullptr;
    }
    static_cast<Handle*>(holder->raw)->ptr = handle.ptr;
    // The fresh node's slotless holder is replaced by the holder that refers to the handle's
    // record.
    deleteHolder(list->value);
    list->value = holder;
    return list;
}

template <typename Handle>
void setSingleValue(sp_list_obj* list, Handle* value) noexcept {
    if (list == nullptr || value == nullptr) {
        return;
    }
    // The holder is made first, so a failed allocation returns with the list unchanged and the
    // value still owned by the caller.
    _sp_c_object* holder = newSlotHolder(ObjectClassNonCopyable<Handle>());
    if (holder == nullptr) {
        return;
    }
    if (list->ptr == nullptr) {
        list->ptr = NewEmptyListRecord();
        if (list->ptr == nullptr) {
            deleteHolder(holder);
            return;
        }
    }
    replaceWithSingleValue(list->ptr, holder);
    static_cast<Handle*>(holder->raw)->ptr = value->ptr;
    // Nulling the caller's handle marks the value as taken over. Callers delete the handle
    // afterwards in case this happened not to be done.
    value->ptr = nullptr;
}

} // namespace

_sp_list* NewEmptyListRecord() noexcept {
    // The node and its slotless holder are separate mallocs; if either fails, both are freed. The
    // new node's flag starts clear.
    void* memory = std::malloc(sizeof(NodeAllocation));
    auto* holder = static_cast<_sp_c_object*>(std::malloc(sizeof(_sp_c_object)));
    if (memory == nullptr || holder == nullptr) {
        std::free(memory);
        std::free(holder);
        return nullptr;
    }
    holder->raw = nullptr;
    holder->objectClass = _sp_c_object_class{};
    // Freeing the record frees the whole allocation, which starts with it.
    return &(new (memory) NodeAllocation{{holder, nullptr}, false})->record;
}

void LinkListNodes(_sp_list* node, _sp_list* next) noexcept {
    node->next = next;
    if (next != nullptr) {
        // Sets the flag on the node that now has a predecessor. Nothing here clears a flag that is
        // already set.
        setMayHavePredecessor(next, true);
    }
}

void DeleteListRecord(_sp_list* list) noexcept {
    _sp_list* node = list;
    while (node != nullptr) {
        _sp_list* next = node->next;
        _sp_c_object* holder = node->value;
        // Example: deleting a, (b c), d splices b→c in front of d, then frees b, c and d in turn.
        // Nesting depth therefore never adds stack depth; the cost is a walk to each nested tail.
        if (isListHolder(holder) && holder->raw != nullptr) {
            // Splice the nested chain in front of the rest instead of recursing into it.
            auto* slot = static_cast<sp_list_obj*>(holder->raw);
            if (_sp_list* nested = slot->ptr) {
                slot->ptr = nullptr;
                _sp_list* tail = nested;
                while (tail->next != nullptr) {
                    tail = tail->next;
                }
                tail->next = next;
                next = nested;
            }
        } else {
            releaseHeldValue(holder);
        }
        deleteHolder(holder);
        std::free(node);
        node = next;
    }
}

_sp_string* PrintListRecord(const _sp_list* list) noexcept {
    try {
        // A failure to allocate inside printing comes back as null rather than as an exception.
        const std::string text = printList(list);
        return NewStringRecord(text.data(), text.size());
    } catch (...) {
        return nullptr;
    }
}

_sp_list* CopyListRecord(const _sp_list* list) noexcept {
    if (list == nullptr) {
        return nullptr;
    }
    try {
        return copyList(list);
    } catch (...) {
        return nullptr;
    }
}

_sp_list* NewListRecordHolding(_sp_string* string) noexcept {
    return newSingleValueList(sp_string_obj{string});
}

_sp_list* NewListRecordHolding(_sp_list* nested) noexcept {
    return newSingleValueList(sp_list_obj{nested});
}

} // namespace sp

using sp::SlotRole;

extern "C" {

sp_list_obj* sp_list_new(void) {
    return sp::listResult<SlotRole::New>(sp::NewEmptyListRecord());
}

sp_list_obj* sp_list_new_from_string(sp_string_obj* string) {
    _sp_list* list = nullptr;
    // The caller's string is taken only when the list could be made; otherwise the caller's handle
    // keeps it.
    if (string != nullptr) {
        list = sp::NewListRecordHolding(string->ptr);
        if (list != nullptr) {
            string->ptr = nullptr;
        }
    }
    return sp::listResult<SlotRole::Unlock>(list);
}

sp_list_obj* sp_list_new_from_list(sp_list_obj* value) {
    _sp_list* list = nullptr;
    if (value != nullptr) {
        list = sp::NewListRecordHolding(value->ptr);
        if (list != nullptr) {
            value->ptr = nullptr;
        }
    }
    return sp::listResult<SlotRole::Unlock>(list);
}

sp_list_obj* sp_list_new_with_char(const char* text) {
    _sp_list* list = nullptr;
    if (text != nullptr) {
        // The text is copied up to its terminating NUL, and the copy is deleted again when the
        // list cannot be made.
        sp_string_obj string{sp::NewStringRecord(text, std::strlen(text))};
        if (string.ptr != nullptr) {
            list = sp::newSingleValueList(string);
            if (list == nullptr) {
                sp_string_delete(&string);
            }
        }
    }
    return sp::listResult<SlotRole::Unlock>(list);
}

sp_list_obj* sp_list_copy(sp_list_obj list) {
    return sp::listResult<SlotRole::Unlock>(sp::CopyListRecord(list.ptr));
}

sp_list_obj* sp_list_move(sp_list_obj* list) {
    return sp::MoveIntoSlot(list, sp::ResultSlot<sp_list_obj, SlotRole::Move>());
}

sp_list_obj* sp_list_lock(sp_list_obj* list) {
    return sp::MoveIntoSlot(list, sp::ResultSlot<sp_list_obj, SlotRole::Lock>());
}

sp_list_obj* sp_list_unlock(sp_list_obj* list) {
    return sp::MoveIntoSlot(list, sp::ResultSlot<sp_list_obj, SlotRole::Unlock>());
}

void sp_list_delete(sp_list_obj* list) {
    if (list == nullptr || list->ptr == nullptr) {
        return;
    }
    sp::DeleteListRecord(list->ptr);
    list->ptr = nullptr;
}

void sp_list_clear(sp_list_obj* list) {
    if (list == nullptr) {
        return;
    }
    // A null result can come out of this when the new node cannot be allocated.
    sp_list_delete(list);
    list->ptr = sp::NewEmptyListRecord();
}

void sp_list_value_set_null(sp_list_obj* list) {
    // An empty first node returns at once, leaving any nodes after it in place. Otherwise the tail
    // is freed, and the first node keeps its holder with its slot emptied.
    if (list == nullptr || sp::isEmpty(list->ptr)) {
        return;
    }
    sp::DeleteListRecord(list->ptr->next);
    list->ptr->next = nullptr;
    sp::releaseHeldValue(list->ptr->value);
}

void sp_list_value_set_string_move(sp_list_obj* list, sp_string_obj* string) {
    sp::setSingleValue(list, string);
}

// The copies below are made without the exported constructors, so the caller's result
// slots keep their handles.

void sp_list_value_set_string(sp_list_obj* list, sp_string_obj string) {
    if (list == nullptr || string.ptr == nullptr) {
        return;
    }
    sp_string_obj copy{sp::CopyStringRecord(string.ptr)};
    if (copy.ptr == nullptr) {
        return;
    }
    sp::setSingleValue(list, &copy);
    sp_string_delete(&copy);
}

void sp_list_value_set_list_move(sp_list_obj* list, sp_list_obj* value) {
    // A list cannot hold itself, a part of its own chain or a chain it is part of.
    if (list == nullptr || value == nullptr || sp::chainsShareNodes(list->ptr, value->ptr)) {
        return;
    }
    sp::setSingleValue(list, value);
}

void sp_list_value_set_list(sp_list_obj* list, sp_list_obj value) {
    if (list == nullptr || value.ptr == nullptr) {
        return;
    }
    sp_list_obj copy{sp::CopyListRecord(value.ptr)};
    if (copy.ptr == nullptr) {
        return;
    }
    sp::setSingleValue(list, &copy);
    sp_list_delete(&copy);
}

void sp_list_push_back_move(sp_list_obj* list, sp_list_obj* appended) {
    if (list == nullptr || appended == nullptr || appended->ptr == nullptr) {
        return;
    }
    // Refused before anything is taken, so the caller still owns the appended list.
    if (sp::chainsShareNodes(list->ptr, appended->ptr)) {
        return; // would close the chain into a cycle
    }
    if (sp::isEmpty(appended->ptr)) {
        // Appending nothing changes nothing; the appended list is still consumed.
        sp_list_delete(appended);
        return;
    }
    if (list->ptr == nullptr) {
        // A null list simply takes over the appended chain unchanged.
        list->ptr = appended->ptr;
        appended->ptr = nullptr;
        return;
    }
    if (sp::isEmpty(list->ptr)) {
        // The empty first node takes the appended first node's holder and tail. That first node is
        // then freed with a bare free, because its holder has moved and must not be deleted.
        _sp_list* first = list->ptr;
        sp::DeleteListRecord(first->next);
        sp::releaseHeldValue(first->value);
        sp::deleteHolder(first->value);
        first->value = appended->ptr->value;
        sp::LinkListNodes(first, appended->ptr->next);
        std::free(appended->ptr);
    } else {
        // sp_list_last walks the whole chain, so appending costs time in proportion to the list's
        // length.
        sp::LinkListNodes(sp_list_last(*list).ptr, appended->ptr);
    }
    appended->ptr = nullptr;
}

void sp_list_push_back(sp_list_obj* list, sp_list_obj appended) {
    if (list == nullptr || appended.ptr == nullptr) {
        return;
    }
    // The list is copied first, so the caller's appended list is never consumed or linked in.
    sp_list_obj copy{sp::CopyListRecord(appended.ptr)};
    sp_list_push_back_move(list, &copy);
    sp_list_delete(&copy);
}

uint64_t sp_list_get_length(sp_list_obj list) {
    // Returns 0 whenever the first node is empty, whatever follows it.
    if (sp::isEmpty(list.ptr)) {
        return 0;
    }
    uint64_t length = 0;
    for (const _sp_list* node = list.ptr; node != nullptr; node = node->next) {
        ++length;
    }
    return length;
}

bool sp_list_value_is_null(sp_list_obj list) {
    return sp::isEmpty(list.ptr);
}

bool sp_list_value_is_string(sp_list_obj list) {
    return list.ptr != nullptr && sp::isStringHolder(list.ptr->value);
}

bool sp_list_value_is_list(sp_list_obj list) {
    return list.ptr != nullptr && sp::isListHolder(list.ptr->value);
}

bool sp_list_value_is_c_object(sp_list_obj list) {
    // True for any holder that is neither a string nor a list, the slotless holder of an empty
    // node included.
    return list.ptr != nullptr && !sp::isStringHolder(list.ptr->value) && !sp::isListHolder(list.ptr->value);
}

sp_string_obj sp_list_car_string(sp_list_obj list) {
    return sp_string_obj{list.ptr != nullptr ? sp::heldString(list.ptr->value) : nullptr};
}

sp_list_obj sp_list_car_list(sp_list_obj list) {
    return sp_list_obj{list.ptr != nullptr ? sp::heldList(list.ptr->value) : nullptr};
}

const char* sp_list_car_char(sp_list_obj list) {
    const _sp_string* string = list.ptr != nullptr ? sp::heldString(list.ptr->value) : nullptr;
    return string != nullptr ? string->data : nullptr;
}

sp_list_obj sp_list_cdr(sp_list_obj list) {
    return sp_list_obj{list.ptr != nullptr ? list.ptr->next : nullptr};
}

sp_list_obj sp_list_last(sp_list_obj list) {
    _sp_list* node = list.ptr;
    while (node != nullptr && node->next != nullptr) {
        node = node->next;
    }
    return sp_list_obj{node};
}

// Relinks the nodes in place and returns the new head. The caller's old handle is left pointing at
// what is now the last node. Example: x→y→z becomes z→y→x, and LinkListNodes flags x as it comes
// to follow y.
sp_list_obj sp_list_reverse(sp_list_obj list) {
    if (list.ptr == nullptr) {
        return list;
    }
    // The new first node follows nothing in the chain, just as the old first did.
    const bool firstMayHavePredecessor = sp::mayHavePredecessor(list.ptr);
    _sp_list* previous = nullptr;
    _sp_list* node = list.ptr;
    while (node != nullptr) {
        _sp_list* next = node->next;
        sp::LinkListNodes(node, previous);
        previous = node;
        node = next;
    }
    // The new head gets the old head's flag, since its position relative to nodes outside the
    // chain is what the old head's was.
    sp::setMayHavePredecessor(previous, firstMayHavePredecessor);
    return sp_list_obj{previous};
}

void sp_list_print(sp_list_obj list) {
    // Printing that runs out of memory gives a null text, which is passed on to sp_string_print
    // unchanged.
    sp_string_obj text{sp::PrintListRecord(list.ptr)};
    sp_string_print(text);
    sp_string_delete(&text);
}

} // extern "C"
