// The receiving side of the conference client (GetUpdates and the streams
// it applies), rename notices, and the per-frame step on the main thread
// (Tick, OnNavigate, Resync).
#include "viewer/documents/qixvConferenceClient.h"

#include "foundation/qixException.h"
#include "foundation/qixLogger.h"
#include "foundation/qixRounding.h"
#include "foundation/qixVariant.h"
#include "image/qixZStackImage.h"
#include "viewer/documents/qixvImageDocument.h"
#include "viewer/documents/qixvLoaderDocument.h"
#include "viewer/render/qixPositionCheck.h"
#include "viewer/server/qixServeRequest.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

const char* const kZeroId = "00000000-0000-0000-0000-000000000000";

// Gives an empty string both for a missing child and for one without text. The value is copied by
// its stored length, so the result does not depend on the document staying alive.
qixString ChildText(const qixXmlNode* node, const qixString& name)
{
  const qixXmlNode* child = FindXmlElement(node, name);
  return child != nullptr ? qixString(child->value(), child->value_size()) : qixString();
}

// A missing or empty element counts as false; any other text is left to qixVariant to interpret.
bool ChildBool(const qixXmlNode* node, const qixString& name)
{
  const qixString text = ChildText(node, name);
  return !text.empty() && qixVariant(text).GetBool();
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647. A wrapped step would turn negative
// and look older than the one already held, so its stream would be ignored.
std::int32_t ToInt32(std::int64_t value)
{
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// The "step" attribute of a stream element; 0 when missing.
std::int32_t StepOf(const qixXmlNode* node)
{
  const qixVariant step = GetXmlAttribute(node, "step");
  return step.IsNull() ? 0 : ToInt32(step.GetInt64());
}

// Adds one empty element named after the stream. Its step attribute tells the server how far this
// client has already got in that stream.
void AppendStep(qixXmlNode* streams, const qixString& name, std::int32_t step)
{
  AppendXmlElement(AppendEmptyXmlElement(streams, name), "step", FormatString("%d", step));
}

}  // namespace

// Turns a notice of the form length, '~', 12 characters, old name, one character, new name into a
// translatable text. With "3~", 12 characters, "Bob", a separator and "Robert", t is 1, the old
// name is the 3 characters from 14 and the new name starts at 18, giving
// "[ConferenceGuestRename|Bob|Robert]". A message that does not begin with a plain decimal length
// is returned unchanged.
qixString RewriteRenameNotice(const qixString& message)
{
  const std::size_t t = message.find('~');
  if (t == qixString::npos || t == 0) return message;
  std::int64_t n = 0;
  for (std::size_t i = 0; i < t; ++i) {
    const char c = message[i];
    if (c < '0' || c > '9') return message;
    n = n * 10 + (c - '0');
    // Tested after each digit, so a long run of digits ends here before n can overflow. A length
    // of exactly 30 is still accepted.
    if (n > 30) return message;
  }
  const std::size_t oldStart = t + 13;
  // The start is checked because substr throws when it lies beyond the end. A notice cut short
  // therefore yields empty names instead of an exception.
  qixString oldName = oldStart < message.size() ? message.substr(oldStart, static_cast<std::size_t>(n)) : qixString();
  const std::size_t newStart = t + static_cast<std::size_t>(n) + 14;
  qixString newName = newStart < message.size() ? message.substr(newStart) : qixString();
  // '|' separates the arguments of the bracketed text, so one inside a name would shift the
  // arguments after it.
  oldName.erase(std::remove(oldName.begin(), oldName.end(), '|'), oldName.end());
  newName.erase(std::remove(newName.begin(), newName.end(), '|'), newName.end());
  qixString result = "[ConferenceGuestRename|" + oldName + "|" + newName + "]";
  // Done on the finished text so that it covers both names; a nested pair of brackets would
  // otherwise stand inside the outer one.
  ReplaceAll(result, "[Guest]", "Guest");
  return result;
}

// ------------------------------------------------------------ GetUpdates

namespace {

std::size_t CountChildren(const qixXmlNode* node, const qixString& name)
{
  std::size_t n = 0;
  for (const qixXmlNode* child = FindXmlElement(node, name); child != nullptr; child = FindXmlNextSibling(child, name))
    ++n;
  return n;
}

}  // namespace

// A reply read without a lock: its streams by name, and the records built
// from them, so that applying it under streamLock is a short, linear step.
struct qixvConferenceClient::PreparedReply {
  // Owns the document that the node pointers and the string_view keys in this struct point into,
  // so it must live as long as they are used. Prepare sets it only once the bounds hold; null
  // tells GetUpdates that the reply had no streams.
  std::shared_ptr<const qixXmlDocument> reply;
  // The first element of each name, as FindXmlElement would find it.
  std::unordered_map<std::string_view, const qixXmlNode*> streams;
  const qixXmlNode* layout = nullptr;
  const qixXmlNode* status = nullptr;
  // The participants stream, its records in order.
  bool hasParticipants = false;
  std::int32_t participantsStep = 0;
  // ApplyParticipantsLocked swaps this with the held list, after which it contains the previous
  // records.
  std::vector<qixvConferenceParticipant> people;
  // The chat stream: entries without their sender's record yet.
  struct Chat {
    qixvConferenceChatEntry entry;
    qixString sender;
    // The entry has no unique id and its sender is kZeroId. ApplyChatLocked may then attribute it
    // to the first guest in the list.
    bool zeroGuest = false;
  };
  bool hasChat = false;
  std::int32_t chatStep = 0;
  std::vector<Chat> chat;
  // The owners of the annotations of the image stream expected to apply
  // (ownersOf), sorted by id as annotationOwners is, equal ids in reply
  // order.
  const qixXmlNode* ownersOf = nullptr;
  std::vector<std::pair<qixString, qixString>> owners;
  // The pointer streams by participant id.
  struct Pointer {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t step = 0;
  };
  std::unordered_map<std::string_view, Pointer> pointers;

  // The annotations an image stream brings.
  std::size_t AnnotationCount(const qixXmlNode* image) const
  {
    // For the stream whose owners were collected the size is already known, which spares a walk
    // over its annotations under streamLock. Other image streams are counted on the spot.
    return image == ownersOf ? owners.size() : CountChildren(FindXmlElement(image, "annotations"), "qixviewstate");
  }

  const qixXmlNode* Stream(const qixString& name) const
  {
    // The lookup views the caller's string just for this call; null means that the reply has no
    // such stream.
    const auto found = streams.find(std::string_view(name));
    return found != streams.end() ? found->second : nullptr;
  }
};

namespace {

[[noreturn]] void RefuseReply(std::size_t count, const char* what, std::size_t most)
{
  throw qixInternetException(14342, FormatString("the conference server sent %zu %s in one reply, more than the "
                                                 "%zu taken; the reply was not applied",
                                                 count, what, most));
}

}  // namespace

// Works on the raw text through its start tags alone, so the bounds can be tested without an XML
// tree. Depth 1 is the streams element, depth 2 a stream, depth 3 a record or an annotations
// element, and depth 4 an annotation state.
void qixvConferenceClient::CheckReplyBounds(std::string_view text)
{
  // The elements of "streams" counted as Prepare counts them: the records
  // of "participants" and "chat", the states of an image stream's
  // "annotations"; the most one stream element brings.
  enum class Stream { kOther, kParticipants, kChat, kImage };
  Stream stream = Stream::kOther;
  bool inStreams = false;
  bool inAnnotations = false;
  std::size_t records = 0;
  std::size_t people = 0;
  std::size_t entries = 0;
  std::size_t notes = 0;
  std::size_t streamNotes = 0;
  ScanXmlStartTags(text, [&](int depth, std::string_view name) {
    if (depth == 1) {
      // Only start tags are reported, so the end of the streams element shows itself by the next
      // tag at depth 1.
      inStreams = name == "streams";
      return true;
    }
    if (!inStreams) return true;
    if (depth == 2) {
      stream = name == "participants" ? Stream::kParticipants
               : name == "chat"       ? Stream::kChat
               : name.substr(0, 6) == "image." ? Stream::kImage
                                              : Stream::kOther;
      // Each stream element counts on its own and the maxima keep the largest. Two chat streams of
      // 60 entries give 60, not 120, in line with Prepare, which uses only the first stream of a
      // name.
      records = 0;
      streamNotes = 0;
    } else if (depth == 3) {
      // Decided anew at each depth 3 tag, so states nested below some other child of the image
      // stream are not counted.
      inAnnotations = stream == Stream::kImage && name == "annotations";
      if (stream == Stream::kParticipants) people = std::max(people, ++records);
      if (stream == Stream::kChat) entries = std::max(entries, ++records);
    } else if (depth == 4 && inAnnotations && name == "qixviewstate") {
      notes = std::max(notes, ++streamNotes);
    }
    return true;
  });
  // Compared only after the whole scan, so that the message can give the full count.
  if (people > kMaxParticipants) RefuseReply(people, "participants", kMaxParticipants);
  if (entries > kMaxChatEntries) RefuseReply(entries, "chat entries", kMaxChatEntries);
  if (notes > kMaxAnnotations) RefuseReply(notes, "annotations", kMaxAnnotations);
}

// Runs one poll in three stages: the held steps are collected under streamLock, the request is
// sent and its reply prepared without it, and the result is applied under it again. Holding the
// lock during the wait would block Tick on the main thread for as long as the server keeps the
// request open.
void qixvConferenceClient::GetUpdates(std::int32_t timeoutMs)
{
  qixServeRequest request = NewRequest("getupdates");
  request.SetCancelToken(&m_getCancel);
  // A timeout of 0 sends no parameter at all and so leaves the choice to the server.
  if (timeoutMs != 0) request.SetParameter("timeout", timeoutMs);
  qixXmlDocument body("streams");
  qixXmlNode* streams = FindXmlElement(&body, "streams");
  {
    const Guard guard(streamLock);
    AppendStep(streams, "participants", participantsStep);
    AppendStep(streams, "layout", layoutStep);
    AppendStep(streams, "chat", chatStep);
    AppendStep(streams, "status", statusStep);
    AppendStep(streams, "image." + imageObjectId, imageStep);
    // Pointers are asked for by participant, each from its own step. The own pointer is left out,
    // since it originates here.
    for (const qixvConferenceParticipant& p : participants)
      if (!p.isMe) AppendStep(streams, "mousepos." + p.id, p.pointerStep);
  }
  request.SetXmlBody("streams", streams);
  std::shared_ptr<const qixXmlDocument> reply;
  {
    // The watch covers the sending alone; its scope ends before the reply is prepared.
    const OpenRequest::Watch watch(m_openPoll, timeoutMs);
    reply = std::make_shared<const qixXmlDocument>(Send(false, request));
  }
  // Declared before the guard below and so destroyed after it: the reply's leftovers, among them
  // the replaced participant records, are freed once this function's guard has let go.
  PreparedReply prepared;
  Prepare(reply, prepared);
  if (prepared.reply == nullptr) return;

  const Guard guard(streamLock);
  // The order matters. The room check can refuse the reply and must come before any change. The
  // layout sets the image id and resets the image step that the image stream is tested against.
  // Participants precede chat and pointers, because both look people up in the new list.
  CheckHeldRoomLocked(prepared);
  ApplyLayoutLocked(prepared);
  ApplyImageLocked(prepared);
  ApplyParticipantsLocked(prepared);
  ApplyChatLocked(prepared);
  ApplyStatusLocked(prepared);
  ApplyPointersLocked(prepared);
  // Not reached when the reply had no streams or a step above threw, so it counts only replies
  // applied in full.
  ++receivedRevision;
}

// Does the costly reading of the reply without streamLock and changes nothing in the client.
// Whatever the Apply methods need is copied or indexed into prepared; a reply without a streams
// element leaves prepared.reply null.
void qixvConferenceClient::Prepare(const std::shared_ptr<const qixXmlDocument>& reply, PreparedReply& prepared) const
{
  const qixXmlNode* received = FindXmlElement(reply.get(), "streams");
  if (received == nullptr) return;
  // emplace does not overwrite, so the first of several streams with the same name is the one
  // kept.
  for (const qixXmlNode* node = FindXmlElement(received, ""); node != nullptr; node = FindXmlNextSibling(node, ""))
    prepared.streams.emplace(std::string_view(node->name(), node->name_size()), node);

  // Bounds first: a reply over one is refused before anything of it counts.
  const qixXmlNode* list = prepared.Stream("participants");
  const std::size_t people = CountChildren(list, "");
  if (people > kMaxParticipants) RefuseReply(people, "participants", kMaxParticipants);
  const qixXmlNode* chat = prepared.Stream("chat");
  const std::size_t entries = CountChildren(chat, "");
  if (entries > kMaxChatEntries) RefuseReply(entries, "chat entries", kMaxChatEntries);
  // A pointer's coordinate: the nearest whole pixel (halves away from zero,
  // clamped into 32 bits); one that is no finite number puts it at 0.
  const auto coordinate = [](const qixString& text) {
    const double value = qixVariant(text).GetDouble();
    return std::isfinite(value) ? qixRounding::RoundToInt32(value) : 0;
  };
  for (const auto& [name, node] : prepared.streams) {
    if (name.substr(0, 9) == "mousepos.") {
      PreparedReply::Pointer& pointer = prepared.pointers[name.substr(9)];
      pointer.x = coordinate(ChildText(node, "x"));
      pointer.y = coordinate(ChildText(node, "y"));
      pointer.step = StepOf(node);
    }
    if (name.substr(0, 6) != "image.") continue;
    // Each image stream is checked, including those for images that will not be applied.
    const std::size_t notes = CountChildren(FindXmlElement(node, "annotations"), "qixviewstate");
    if (notes > kMaxAnnotations) RefuseReply(notes, "annotations", kMaxAnnotations);
  }

  prepared.reply = reply;
  prepared.layout = prepared.Stream("layout");
  prepared.status = prepared.Stream("status");
  // The image stream that will apply, as CheckHeldRoomLocked finds it.
  // Only this thread changes the image id and the layout step, so they are
  // read here without the lock.
  qixString imageId = imageObjectId;
  // Repeats the test of ApplyLayoutLocked, which has not run yet, to predict the image id it will
  // set. The two must stay alike; otherwise the owners are gathered for the wrong stream and
  // ApplyImageLocked falls back to its slower path.
  if (prepared.layout != nullptr && StepOf(prepared.layout) > layoutStep)
    if (const qixXmlNode* image = FindXmlNode(prepared.layout, {"images", "image"})) imageId = ChildText(image, "objectid");
  if (const qixXmlNode* image = prepared.Stream("image." + imageId)) {
    prepared.ownersOf = image;
    for (const qixXmlNode* state = FindXmlElement(FindXmlElement(image, "annotations"), "qixviewstate");
         state != nullptr; state = FindXmlNextSibling(state, "qixviewstate"))
      prepared.owners.emplace_back(GetXmlAttribute(state, "id").GetString(false),
                                   GetXmlAttribute(state, "owner").GetString(false));
    // The sort is stable so that equal ids keep their reply order and the last owner wins when
    // ApplyImageLocked writes them in turn. The comparison has to be that of annotationOwners, or
    // the insertion hints there would not fit.
    std::stable_sort(prepared.owners.begin(), prepared.owners.end(),
                     [](const auto& a, const auto& b) { return SSLNCA()(a.first, b.first); });
  }
  if (list != nullptr) {
    prepared.hasParticipants = true;
    prepared.participantsStep = StepOf(list);
    prepared.people.reserve(people);
    for (const qixXmlNode* node = FindXmlElement(list, ""); node != nullptr; node = FindXmlNextSibling(node, "")) {
      qixvConferenceParticipant& p = prepared.people.emplace_back();
      p.id = ChildText(node, "id");
      p.avatar = ChildText(node, "avatar");
      p.name = ChildText(node, "name");
      p.isGuest = ChildBool(node, "isguest");
      p.canControl = ChildBool(node, "cancontrol");
      // Present is enough; the text is not looked at.
      p.isMe = FindXmlElement(node, "isme") != nullptr;
      // A pointer in the same reply replaces this in ApplyPointersLocked. Without one, the next
      // poll asks for this participant's pointer from step 0.
      p.pointerStep = 0;
    }
  }
  if (chat != nullptr) {
    prepared.hasChat = true;
    prepared.chatStep = StepOf(chat);
    prepared.chat.reserve(entries);
    for (const qixXmlNode* node = FindXmlElement(chat, ""); node != nullptr; node = FindXmlNextSibling(node, "")) {
      PreparedReply::Chat& c = prepared.chat.emplace_back();
      // The presence of the unique id decides, even if its text is empty; participantid is read
      // only when that element is missing.
      const bool unique = FindXmlElement(node, "uniqueparticipantid") != nullptr;
      c.sender = ChildText(node, unique ? "uniqueparticipantid" : "participantid");
      c.zeroGuest = !unique && c.sender == kZeroId;
      // The sender as the entry names it, for one not in the list.
      c.entry.participant.id = c.sender;
      c.entry.participant.avatar = ChildText(node, "avatar");
      c.entry.participant.name = ChildText(node, "name");
      c.entry.participant.isMe = false;
      c.entry.dateTime = ChildText(node, "datetime");
      c.entry.message = ChildText(node, "message");
      c.entry.type = ChildText(node, "type");
      // Rewritten here, outside the lock, so that ApplyChatLocked only has to move the entry.
      if (c.entry.type == "namechange") c.entry.message = RewriteRenameNotice(c.entry.message);
    }
  }
}

// Refuses a reply whose annotations would overfill the batches still waiting to be taken. It
// changes nothing and runs before the Apply methods, so a refusal leaves the client's state as it
// was.
void qixvConferenceClient::CheckHeldRoomLocked(const PreparedReply& prepared)
{
  // The image stream that applies: that of a new layout image, from step 0.
  qixString imageId = imageObjectId;
  std::int32_t seen = imageStep;
  if (prepared.layout != nullptr && StepOf(prepared.layout) > layoutStep)
    if (const qixXmlNode* image = FindXmlNode(prepared.layout, {"images", "image"})) {
      imageId = ChildText(image, "objectid");
      // ApplyLayoutLocked will set imageStep to 0 for this image, so the stream must be judged by
      // that and not by the step of the image shown until now.
      seen = 0;
    }
  const qixXmlNode* image = prepared.Stream("image." + imageId);
  // A stream that is missing or not newer will be skipped by ApplyImageLocked and adds no
  // annotations.
  if (image == nullptr || StepOf(image) <= seen) return;
  // Batches of another image do not count, since ApplyImageLocked drops them on the change. With
  // 40 held for the same image and 10 arriving, 50 is compared with the bound; after a change of
  // image, only the 10.
  const std::size_t held = incomingAnnotationsImageId == imageId ? m_receivedCount : 0;
  const std::size_t count = prepared.AnnotationCount(image);
  // Held for a document that does not take them (no image open yet).
  if (held + count > kMaxAnnotations) RefuseReply(held + count, "annotations not yet taken", kMaxAnnotations);
}

void qixvConferenceClient::ApplyLayoutLocked(const PreparedReply& prepared)
{
  const qixXmlNode* layout = prepared.layout;
  if (layout == nullptr) return;
  const std::int32_t step = StepOf(layout);
  // A layout already seen must not run again: it would reset outgoingView and lose local changes
  // not yet sent.
  if (step <= layoutStep) return;
  // Stored before the type check that can throw, so the next poll asks for layouts after this one
  // instead of receiving the same one again.
  layoutStep = step;
  const qixString type = ChildText(layout, "layouttype");
  // A missing type counts as 0 and is refused like any value other than 11.
  if ((type.empty() ? 0 : qixVariant(type).GetInt64()) != 11)
    throw qixViewException(2048, FormatString("Multi-image layouts in QIX.conference are not supported by this "
                                              "version of %s, please check for an updated version",
                                              "QIX.view"));
  if (const qixXmlNode* image = FindXmlNode(layout, {"images", "image"})) {
    imageObjectId = ChildText(image, "objectid");
    // Changes waiting to be sent belong to the previous layout and must not be published for the
    // new one. The zeroed step lets the image stream of this same reply apply with any step above
    // 0.
    outgoingView.Reset();
    imageStep = 0;
  }
  // Only ever set here; a later layout without the flag does not reopen the conference.
  if (ChildBool(layout, "ended")) ended = true;
}

// Takes the view, the annotation owners and the annotations of the current image. Annotations are
// not applied here but queued in m_received as references into the reply.
void qixvConferenceClient::ApplyImageLocked(PreparedReply& prepared)
{
  const qixXmlNode* image = prepared.Stream("image." + imageObjectId);
  if (image == nullptr) return;
  const std::int32_t step = StepOf(image);
  if (step <= imageStep) return;
  const qixXmlNode* annotations = FindXmlElement(image, "annotations");
  const std::size_t count = prepared.AnnotationCount(image);
  // The queue holds batches of a single image, so the first stream of another one empties it along
  // with its count.
  if (incomingAnnotationsImageId != imageObjectId) {
    incomingAnnotationsImageId = imageObjectId;
    m_received.clear();
    m_receivedCount = 0;
  }
  // An incoming view normally ends a detached state. The exception is a participant without
  // control and without forced sync whose own change is being sent or still waits: pulling the
  // view back then would undo a move that the others are about to see.
  if (!(detached && !canControl && !forcedSync && (imageUpdateInFlight || outgoingView.HasChanges())))
    detached = false;
  // Advanced before the view is read, so a refused view is not requested again with the next poll.
  imageStep = step;
  // An empty result means that the view was accepted. A refusal concerns the view alone: owners
  // and annotations of the same stream are still taken below.
  const qixString refused = incomingView.ReadXml(image);
  if (!refused.empty()) {
    // Named by whoever sent it, as the participants list knows them.
    qixString sender = incomingView.GetUpdatedBy();
    // Participants are applied after the image, so this searches the list from before this reply.
    // An unknown or nameless sender is reported by id.
    const auto known = std::find_if(participants.begin(), participants.end(),
                                    [&](const qixvConferenceParticipant& p) { return p.id == sender; });
    if (known != participants.end() && !known->name.empty()) sender = known->name;
    LogMessage("Conference: a view from '" + sender + "' was refused: " + refused);
    SetStatus("warning", "[ConPositionRefused|" + EscapeTranslationArgument(sender) + "|" +
                             EscapeTranslationArgument(refused) + "]");
  }
  if (image == prepared.ownersOf) {
    // In the map's order, each just after the last: a step each, not a
    // search.
    auto at = annotationOwners.begin();
    // The position after the last insertion is the hint for the next one, which makes insertion
    // cheap because owners is sorted like the map. An id that occurs twice ends with its later
    // owner. The strings are moved out, so owners is spent afterwards.
    for (auto& [id, owner] : prepared.owners)
      at = std::next(annotationOwners.insert_or_assign(at, std::move(id), std::move(owner)));
  } else {
    for (const qixXmlNode* state = FindXmlElement(annotations, "qixviewstate"); state != nullptr;
         state = FindXmlNextSibling(state, "qixviewstate"))
      annotationOwners[GetXmlAttribute(state, "id").GetString(false)] = GetXmlAttribute(state, "owner").GetString(false);
  }
  if (count != 0) {
    // The batch shares ownership of the reply because annotations points into it; without that the
    // pointer would dangle once GetUpdates returns.
    m_received.push_back({prepared.reply, annotations, count});
    m_receivedCount += count;
  }
}

// Replaces the whole list with the received one, carrying over what the server does not send:
// pointer position and colour. Whoever is missing from the new list is thereby gone.
void qixvConferenceClient::ApplyParticipantsLocked(PreparedReply& prepared)
{
  if (!prepared.hasParticipants) return;
  // The step never goes back, even if a reply carries a lower one.
  participantsStep = std::max(participantsStep, prepared.participantsStep);
  std::unordered_map<std::string_view, const qixvConferenceParticipant*> old;
  old.reserve(participants.size());
  // The keys view the ids of the current records, so participants must stay unchanged until the
  // loop below is done.
  for (const qixvConferenceParticipant& o : participants) old.emplace(std::string_view(o.id), &o);
  std::array<int, 7> used{};
  for (qixvConferenceParticipant& p : prepared.people) {
    if (p.isMe) {
      myParticipantId = p.id;
      myName = p.name;
      myAvatar = p.avatar;
      // Raised only on the change from no control to control, so a repeated list does not announce
      // it again.
      if (!canControl && p.canControl) controlGranted = true;
      canControl = p.canControl;
    }
    if (p.id == ownerId) hostName = p.name;
    const auto found = old.find(std::string_view(p.id));
    if (found != old.end()) {
      p.pointerX = found->second->pointerX;
      p.pointerY = found->second->pointerY;
      p.colourIndex = found->second->colourIndex;
      p.pointerVisible = p.canControl && !p.isMe;
    } else if (p.isMe) {
      p.colourIndex = -1;
      p.pointerVisible = false;
    } else {
      // A newcomer gets the colour least used by the records before it, the lowest on a tie: with
      // counts 1, 1, 0, 0, 0, 0, 0 it is colour 2.
      p.colourIndex = static_cast<std::int32_t>(std::min_element(used.begin(), used.end()) - used.begin());
      p.pointerVisible = p.canControl;
    }
    // The own record has colour -1 when first listed and must not index the array.
    if (p.colourIndex >= 0 && p.colourIndex < 7) ++used[static_cast<std::size_t>(p.colourIndex)];
  }
  participants.swap(prepared.people);
  participantsChanged = true;
}

// Matches each new entry with its sender's record and queues it in newChat. The list it searches
// is the one ApplyParticipantsLocked has just installed.
void qixvConferenceClient::ApplyChatLocked(PreparedReply& prepared)
{
  if (!prepared.hasChat) return;
  chatStep = std::max(chatStep, prepared.chatStep);
  // The first record of each id, and the first guest.
  std::unordered_map<std::string_view, const qixvConferenceParticipant*> byId;
  byId.reserve(participants.size());
  const qixvConferenceParticipant* firstGuest = nullptr;
  std::size_t firstGuestAt = participants.size();
  for (std::size_t i = 0; i < participants.size(); ++i) {
    const qixvConferenceParticipant& p = participants[i];
    byId.emplace(std::string_view(p.id), &p);
    if (p.isGuest && firstGuest == nullptr) {
      firstGuest = &p;
      firstGuestAt = i;
    }
  }
  for (PreparedReply::Chat& c : prepared.chat) {
    const qixvConferenceParticipant* match = nullptr;
    const auto found = byId.find(std::string_view(c.sender));
    // For a zero guest the earlier position decides: a guest at index 1 beats a record with the
    // sender's id at index 3, while a record at index 0 beats that guest.
    if (found != byId.end()) match = found->second;
    // The first match in list order: a guest before the record of the id.
    if (c.zeroGuest && firstGuest != nullptr &&
        (match == nullptr || firstGuestAt < static_cast<std::size_t>(match - participants.data())))
      match = firstGuest;
    // The record is copied into the entry, which thus keeps the name of this moment. A sender not
    // in the list keeps the data that the entry brought.
    if (match != nullptr) c.entry.participant = *match;
    newChat.push_back(std::move(c.entry));
  }
  // The chat kept: the last kMaxChatEntries entries, history and new
  // entries (which the window moves to the history) together.
  if (newChat.size() > kMaxChatEntries)
    newChat.erase(newChat.begin(), newChat.end() - static_cast<std::ptrdiff_t>(kMaxChatEntries));
  // Cannot go below zero after the trimming above. With a limit of 100 and 30 new entries, room is
  // 70, so a history of 90 loses its 20 oldest.
  const std::size_t room = kMaxChatEntries - newChat.size();
  if (chatHistory.size() > room)
    chatHistory.erase(chatHistory.begin(), chatHistory.end() - static_cast<std::ptrdiff_t>(room));
}

void qixvConferenceClient::ApplyStatusLocked(const PreparedReply& prepared)
{
  const qixXmlNode* status = prepared.status;
  if (status == nullptr) return;
  // Unlike layout and image, a status is applied even when its step is not newer; only the stored
  // step is kept from falling.
  statusStep = std::max(statusStep, StepOf(status));
  // A local switch still on its way wins over what the server sent before
  // it arrived.
  if (!forcedSyncChanged) forcedSync = ChildBool(status, "forcedsync");
  // Reports the state in effect here, which is the local switch while that is still on its way.
  SetStatus("info", forcedSync ? "[ConForceSyncEnabled]" : "[ConForceSyncDisabled]");
  // The jump itself moves the navigator and the render state, which
  // belong to the main thread: the next Tick makes it.
  if (forcedSync && !canControl && navigator != nullptr) forcedJumpPending = true;
}

void qixvConferenceClient::ApplyPointersLocked(const PreparedReply& prepared)
{
  if (prepared.pointers.empty()) return;
  for (qixvConferenceParticipant& p : participants) {
    const auto mouse = prepared.pointers.find(std::string_view(p.id));
    // A participant whose pointer is not in this reply keeps the last position and step.
    if (mouse == prepared.pointers.end()) continue;
    p.pointerX = mouse->second.x;
    p.pointerY = mouse->second.y;
    p.pointerStep = mouse->second.step;
  }
}

// ------------------------------------------------------------ main thread

qixPosition qixvConferenceClient::CurrentPositionLocked(bool& hasZ) const
{
  qixPosition position = navigator->GetPosition();
  hasZ = zStackImage != nullptr;
  // The z is the layer's own value, not its index: index 2 in layers 10, 20, 30 gives 30.
  // ApplyIncomingPlaneLocked does the reverse. Without a valid index z stays 0, though hasZ is
  // still true for a stack.
  position.z = 0;
  if (zStackImage != nullptr && imageDocument != nullptr) {
    const std::int32_t index = imageDocument->GetRenderSettings().GetZIndex();
    const std::vector<std::int32_t>& layers = zStackImage->GetLayers();
    if (index >= 0 && static_cast<std::size_t>(index) < layers.size()) position.z = layers[static_cast<std::size_t>(index)];
  }
  return position;
}

void qixvConferenceClient::ApplyIncomingControlsLocked()
{
  if (imageDocument == nullptr) return;
  qixvTileRenderState& state = imageDocument->GetRenderSettings();
  const qixvImageControlsState controls = incomingView.GetImageControls();
  // The render state has a lock of its own, taken while streamLock is held. Code that needs both
  // must keep that order, or the two threads can block each other.
  qixScopedLock lock(state.GetLock());
  state.CopySharedValues(controls);
  state.MarkChanged();
  ++state.revision;
}

void qixvConferenceClient::ApplyIncomingPlaneLocked()
{
  if (zStackImage == nullptr || imageDocument == nullptr) return;
  // A plane the image does not have leaves the current one.
  const int index = zStackImage->GetLayerIndex(incomingView.GetPosition().z);
  if (index >= 0) imageDocument->GetRenderSettings().SetZIndex(index);
}

void qixvConferenceClient::ForcedJumpLocked()
{
  // A view never received (scale 0) is not one to jump to.
  if (FindUnusablePositionField(incomingView.GetPosition()) == nullptr) {
    // Under forced sync the navigator is normally locked, so the lock is lifted for the jump and
    // put back as it was.
    const bool locked = navigator->IsLocked();
    navigator->SetLocked(false);
    // Keeps OnNavigate and OnJump from taking this move for one of the user's, which would detach
    // the view and send it back to the others.
    applyingIncoming = true;
    navigator->JumpTo(incomingView.GetPosition(), true);
    applyingIncoming = false;
    navigator->SetLocked(locked);
  }
  ApplyIncomingControlsLocked();
  ApplyIncomingPlaneLocked();
}

// Runs once per frame: it moves the navigator on, makes a pending forced jump, then either follows
// the incoming view or, when detached with control, publishes the own one.
void qixvConferenceClient::Tick()
{
  const Guard guard(streamLock);
  if (navigator == nullptr) return;
  ticked = true;
  navigator->Tick(true);
  if (forcedJumpPending) {
    forcedJumpPending = false;
    // Tested again because forced sync or control may have changed since the status arrived. The
    // request is dropped in either case.
    if (forcedSync && !canControl) ForcedJumpLocked();
  }
  if (myPointerPending || outgoingView.HasChanges()) updatePending = true;
  if (!detached) {
    const bool positionChanged = incomingView.IsPositionChanged();
    const bool controlsChanged = incomingView.AreImageControlsChanged();
    // A view never received (scale 0) is not one to follow.
    if (positionChanged && FindUnusablePositionField(incomingView.GetPosition()) == nullptr) {
      applyingIncoming = true;
      const qixPosition target = incomingView.GetPosition();
      // The limits widen to take in the sender's scale, which the navigator could otherwise not
      // reach: with a minimum of 0.1, a target of 0.05 lowers it to 0.05. Nothing here narrows
      // them again.
      minimumScale = std::min(minimumScale, target.scale);
      maximumScale = std::max(maximumScale, target.scale);
      // Forced sync may have left the navigator locked; the last line of Tick restores the lock.
      navigator->SetLocked(false);
      if (incomingView.TakeJump())
        navigator->JumpTo(target, false);
      else
        navigator->AnimateTo(target, 30);
      ApplyIncomingPlaneLocked();
    }
    if (controlsChanged && imageDocument != nullptr) {
      ApplyIncomingControlsLocked();
      outgoingView.SetImageControls(incomingView.GetImageControls(), false);
    }
    if (positionChanged || controlsChanged) {
      // Also clears a position that was not usable, so it is not examined again in each frame.
      incomingView.ClearChanges();
      lastUpdatedBy = incomingView.GetUpdatedBy();
      applyingIncoming = false;
    }
  } else if (canControl) {
    bool hasZ = false;
    // Read in each frame, so that a change of plane, which comes from the render settings and not
    // from the navigator, is published as well.
    const qixPosition position = CurrentPositionLocked(hasZ);
    outgoingView.SetPosition(position, hasZ);
  }
  navigator->SetLocked(forcedSync && !canControl);
}

void qixvConferenceClient::OnNavigate(qixvNavigator&)
{
  const Guard guard(streamLock);
  if (applyingIncoming || navigator == nullptr) return;
  bool hasZ = false;
  outgoingView.SetPosition(CurrentPositionLocked(hasZ), hasZ);
  // From here on Tick no longer follows incoming views until Resync or a later image stream ends
  // the detached state.
  detached = true;
}

float qixvConferenceClient::GetMinimumScale(const qixvNavigator&)
{
  const Guard guard(streamLock);
  return minimumScale;
}

float qixvConferenceClient::GetMaximumScale(const qixvNavigator& nav)
{
  const Guard guard(streamLock);
  const float fit = nav.ImageFitScale();
  // The maximum is at least the scale that fits the image: a maximum of 1 and a fit of 4 give 4.
  // Without a finite fit it is at least kept from falling below the minimum.
  return std::isfinite(fit) ? std::max(maximumScale, fit) : std::max(maximumScale, minimumScale);
}

void qixvConferenceClient::OnJump()
{
  const Guard guard(streamLock);
  // Jumps made to follow others are not published again.
  if (!applyingIncoming) outgoingView.SetJump(true);
}

void qixvConferenceClient::ReplaceNavigator(qixvNavigator& oldNavigator, qixvNavigator& newNavigator)
{
  const Guard guard(streamLock);
  // Only the navigator this client is attached to is replaced; a call about another one has no
  // effect.
  if (&oldNavigator == navigator) SetNavigator(&newNavigator, imageName);
}

// Returns a detached viewer to the shared view at once. It does nothing for someone with control
// or under forced sync.
void qixvConferenceClient::Resync()
{
  const Guard guard(streamLock);
  if (!(detached && !canControl && !forcedSync)) return;
  if (navigator != nullptr && FindUnusablePositionField(incomingView.GetPosition()) == nullptr) {
    const bool locked = navigator->IsLocked();
    navigator->SetLocked(false);
    // Without this the jump would reach OnNavigate as a move by the user and be recorded in
    // outgoingView.
    applyingIncoming = true;
    navigator->JumpTo(incomingView.GetPosition(), false);
    applyingIncoming = false;
    navigator->SetLocked(locked);
  }
  outgoingView.SetImageControls(incomingView.GetImageControls(), true);
  ApplyIncomingControlsLocked();
  ApplyIncomingPlaneLocked();
  // Cleared even when no usable view has arrived yet, so Tick follows the first one that does.
  detached = false;
}
