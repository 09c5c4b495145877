/*
 * Keeps notes and their velocities in a fixed array of nodes linked by byte indices, so no
 * operation allocates memory. A node is either on the free list or on the note list: takeFree
 * hands one out, and unlink puts it back at the front. The note list runs in arrival order through
 * append or in ascending order through insertSorted. noteCounts_ tracks how many listed nodes hold
 * each note and must change with every link and unlink, because find trusts a zero there and skips
 * the walk.
 */
#include "engine/graph/NoteList.h"

#include <algorithm>
#include <iterator>

namespace vk {

void NoteList::clear()
{
    for (int i = 0; i < kCapacity; ++i) {
        nodes_[i].next = static_cast<uint8_t>(i + 1 < kCapacity ? i + 1 : kNone);
        nodes_[i].prev = static_cast<uint8_t>(i > 0 ? i - 1 : kNone);
        nodes_[i].note = 0;
        nodes_[i].velocity = 0;
    }
    freeHead_ = 0;
    head_ = kNone;
    tail_ = kNone;
    count_ = 0;
    std::fill(std::begin(noteCounts_), std::end(noteCounts_), uint8_t{0});
}

uint8_t NoteList::takeFree()
{
    const uint8_t n = freeHead_;
    if (n == kNone)
        return kNone;
    freeHead_ = nodes_[n].next;
    if (freeHead_ != kNone)
        nodes_[freeHead_].prev = kNone;
    return n;
}

void NoteList::unlink(uint8_t n)
{
    Node& node = nodes_[n];
    if (node.prev != kNone)
        nodes_[node.prev].next = node.next;
    else
        head_ = node.next;
    if (node.next != kNone)
        nodes_[node.next].prev = node.prev;
    else
        tail_ = node.prev;
    // Must come before the note is zeroed below, or the count of note 0 would drop instead.
    --noteCounts_[node.note];
    node.note = 0;
    node.velocity = 0;
    node.prev = kNone;
    node.next = freeHead_;
    if (freeHead_ != kNone)
        nodes_[freeHead_].prev = n;
    freeHead_ = n;
    --count_;
}

uint8_t NoteList::find(int note) const
{
    if (note < 0 || note > 255 || noteCounts_[note] == 0)
        return kNone;
    // Searching from the tail finds the duplicate nearest the end, which after append is the
    // newest.
    for (uint8_t n = tail_; n != kNone; n = nodes_[n].prev)
        if (nodes_[n].note == note)
            return n;
    return kNone;
}

bool NoteList::removeHead()
{
    if (head_ == kNone)
        return false;
    unlink(head_);
    return true;
}

bool NoteList::append(int note, int velocity)
{
    // A full list gives up its head, the oldest note when filled by append.
    if (full())
        removeHead();
    const uint8_t n = takeFree();
    if (n == kNone)
        return false;
    nodes_[n].note = static_cast<uint8_t>(note);
    nodes_[n].velocity = static_cast<uint8_t>(velocity);
    ++noteCounts_[nodes_[n].note];
    nodes_[n].next = kNone;
    nodes_[n].prev = tail_;
    if (tail_ != kNone)
        nodes_[tail_].next = n;
    else
        head_ = n;
    tail_ = n;
    ++count_;
    // True only when this note is now the sole one.
    return count_ == 1;
}

int NoteList::insertSorted(int note, int velocity)
{
    if (full())
        return -1;
    const uint8_t n = takeFree();
    if (n == kNone)
        return -1;
    uint8_t after = tail_;
    // Stops at the first note not above the new one, so equals keep insertion order: 64 into 60,
    // 64, 67 lands between 64 and 67.
    while (after != kNone && nodes_[after].note > note)
        after = nodes_[after].prev;
    nodes_[n].note = static_cast<uint8_t>(note);
    nodes_[n].velocity = static_cast<uint8_t>(velocity);
    ++noteCounts_[nodes_[n].note];
    nodes_[n].prev = after;
    if (after != kNone) {
        nodes_[n].next = nodes_[after].next;
        nodes_[after].next = n;
    } else {
        nodes_[n].next = head_;
        head_ = n;
    }
    if (nodes_[n].next != kNone)
        nodes_[nodes_[n].next].prev = n;
    else
        tail_ = n;
    ++count_;
    return 0;
}

int NoteList::remove(int note)
{
    if (count_ == 0)
        return 0;
    const uint8_t n = find(note);
    if (n == kNone)
        return -1;
    unlink(n);
    // 1 means this removal emptied the list; an already empty list gave 0 above.
    return count_ == 0 ? 1 : 0;
}

int NoteList::velocityOf(int note) const
{
    const uint8_t n = find(note);
    return n != kNone ? nodes_[n].velocity : 0;
}

int NoteList::notes(int* out, int max) const
{
    int k = 0;
    for (uint8_t n = head_; n != kNone && k < max; n = nodes_[n].next)
        out[k++] = nodes_[n].note;
    return k;
}

} // namespace vk
