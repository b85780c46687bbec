#pragma once
// One independent GUI surface (a view's window): its documents, the keyboard
// focus, the element under the mouse, the drag in progress, and the input
// that the host feeds it.
//
// Made by Rocket::Core::CreateContext; the creator owns the one reference
// and destroys the context by releasing it (documents still loaded are
// unloaded first; documents that callers still hold survive, detached).
// Main thread only; a listener may destroy elements and documents while the
// context is processing input.
//
// Input events and their parameters (all carry the key-modifier parameters
// "ctrl_key", "shift_key", "alt_key", "meta_key", "caps_lock_key",
// "num_lock_key", "scroll_lock_key" (0 or 1) and "key_modifier_state" (the
// whole Input::KeyModifier mask)):
//   "mousemove", "mouseover", "mouseout"       mouse_x, mouse_y
//   "mousedown", "mouseup", "click", "dblclick" mouse_x, mouse_y, button
//   "mousescroll"                               mouse_x, mouse_y, wheel_delta
//   "keydown", "keyup"                          key_identifier
//   "textinput"                                 data (one character: a word for
//                                               the Basic Multilingual Plane,
//                                               else the code point as an int)
//   "dragstart", "drag", "dragend", "dragover", "dragout", "dragdrop",
//   "dragmove"                                  mouse_x, mouse_y, drag_element
// and, without parameters, "focus", "blur", "load", "unload", "show", "hide".
#include "rocket/Core/Dictionary.h"
#include "rocket/Core/Input.h"
#include "rocket/Core/ReferenceCountable.h"
#include "rocket/Core/Types.h"

namespace Rocket::Core {

class RenderInterface;
class Stream;

class Context : public ReferenceCountable {
 public:
  // Two presses of the primary button on the same element within this many
  // seconds (system interface clock), the second at most this many pixels
  // from the first on either axis, make a double click (two quick clicks at
  // two corners of a shape are two clicks).
  static constexpr float kDoubleClickTime = 0.5f;
  static constexpr int kDoubleClickDistance = 4;
  // Buttons whose presses and releases are paired into clicks.
  static constexpr int kMaxMouseButtons = 8;

  Context(const String& name, RenderInterface* render_interface);
  ~Context() override;

  const String& GetName() const { return name; }
  // Size in pixels; the root element's box follows it. A change lays out
  // every document again and sends each of them "resize".
  void SetDimensions(const Vector2i& new_dimensions);
  const Vector2i& GetDimensions() const { return dimensions; }
  // Per frame: updates the element tree (releasing removed elements), then
  // brings styles and the layout of every document up to date.
  bool Update();
  // Draws the documents through the render interface, bottom to top, each
  // as a stacking context (children ordered by z-index, then tree order),
  // clipped as their ancestors' overflow asks. Layer 1 draws only the
  // documents whose z-index is negative (with "bottom"), layer 2 only the
  // others, layer 0 all of them.
  bool Render(int layer = 0);

  // --- Documents -----------------------------------------------------------
  // The new document has one reference for the caller; the context holds
  // another. Loading adds it to the root, binds its event attributes,
  // sends it "load" and lays it out; it stays hidden until shown. Null (logged) when the
  // file cannot be opened or the markup is malformed.
  ElementDocument* CreateDocument(const String& tag = "body");
  ElementDocument* LoadDocument(const String& document_path);
  ElementDocument* LoadDocument(Stream* stream);
  ElementDocument* LoadDocumentFromMemory(const String& rml);
  // Sends "unload", takes the focus away from it and removes it; the
  // context's reference is dropped at the next Update.
  void UnloadDocument(ElementDocument* document);
  void UnloadAllDocuments();
  // By id, or by position from the bottom of the stacking order.
  ElementDocument* GetDocument(const String& id);
  ElementDocument* GetDocument(int index);
  int GetNumDocuments() const;
  void PullDocumentToFront(ElementDocument* document);
  void PushDocumentToBack(ElementDocument* document);

  // --- State ---------------------------------------------------------------
  Element* GetRootElement() const { return root; }
  // The element with the keyboard focus; null when nothing has it (keys
  // then go to the root).
  Element* GetFocusElement() const { return focus; }
  // The deepest element under the mouse.
  Element* GetHoverElement() const { return hover; }
  // The element being dragged, from the press that may start a drag until
  // the release.
  Element* GetDragElement() const { return drag; }
  // The copy of a "drag: clone" element that follows the mouse while it is
  // dragged; null otherwise. It lives in the context's cursor proxy, a
  // document outside the root that is drawn last, at the mouse position,
  // with the dragged element's style sheet.
  Element* GetDragClone() const { return drag_clone; }
  // The program's additions to a new drag clone, called once the clone is
  // in the cursor proxy and placed (with the dragged element and its
  // clone). Installed once; null for none.
  using DragCloneHook = void (*)(Element& dragged, Element& clone);
  static void SetDragCloneHook(DragCloneHook hook);
  const Vector2i& GetMousePosition() const { return mouse_position; }
  // The visible element whose box holds the point and that is painted last
  // (the topmost document first, stacking order inside it); only the modal
  // document while one holds the focus. `ignore_element` and its subtree are skipped; `element` limits
  // the search to a subtree.
  Element* GetElementAtPoint(const Vector2f& point, const Element* ignore_element = nullptr,
                             Element* element = nullptr);

  // Listeners on the root element: they hear every event of the context.
  void AddEventListener(const String& event, EventListener* listener,
                        bool in_capture_phase = false);
  void RemoveEventListener(const String& event, EventListener* listener,
                           bool in_capture_phase = false);

  // --- Input ---------------------------------------------------------------
  // Key events go to the focused element, or to the root without one.
  // These return false when a listener stopped the event.
  bool ProcessKeyDown(Input::KeyIdentifier key_identifier, int key_modifier_state);
  bool ProcessKeyUp(Input::KeyIdentifier key_identifier, int key_modifier_state);
  // One "textinput" per character. A surrogate pair given as two units is
  // joined: the high half waits for the low one. Lone surrogates are
  // dropped.
  bool ProcessTextInput(word character);
  bool ProcessTextInput(const String& text);
  // Moves the mouse (context pixels): updates hover (and the drag), sends
  // "mouseout"/"mouseover" to the elements that left and joined the hover
  // chain and "mousemove" to the hover element. Returns true when the
  // position changed; a call with the same position only refreshes hover.
  bool ProcessMouseMove(int x, int y, int key_modifier_state);
  // button 0 is the primary button: a press focuses the element under the
  // mouse, sets "active" on the hover chain, may make a double click and
  // may start a drag. A press and release of any button on the same element
  // make a "click".
  void ProcessMouseButtonDown(int button_index, int key_modifier_state);
  void ProcessMouseButtonUp(int button_index, int key_modifier_state);
  // "mousescroll" to the hover element; wheel_delta is passed unchanged.
  bool ProcessMouseWheel(int wheel_delta, int key_modifier_state);

  // Adds the seven key-modifier parameters and "key_modifier_state".
  static void GenerateKeyModifierEventParameters(Dictionary& parameters, int key_modifier_state);

  RenderInterface* GetRenderInterface() const { return render_interface; }

 protected:
  void OnReferenceDeactivate() override;

 private:
  friend class Element;
  friend class ElementDocument;
  friend Context* CreateContext(const String&, const Vector2i&, RenderInterface*);
  friend void Shutdown();
  friend void ReleaseContext(Context* context);

  // Moves the focus; false when a modal document keeps it. `force` skips
  // that test (the context itself moving the focus off a document).
  bool OnFocusChange(Element* new_focus, bool force = false);
  // The focus leaves the document for the document focused before it.
  void UnfocusDocument(ElementDocument* document);
  // A document hidden with the pointer over it: the hover chain is taken
  // again where the pointer is (its elements get their "mouseout" now, not
  // at the next move, and nothing hidden stays hovered).
  void RefreshHoverAfterHide(ElementDocument* document);
  // A subtree leaves this context's tree: forget every element in it.
  void OnElementDetach(Element* element);
  void GenerateClickEvent(Element* element);
  void GenerateMouseEventParameters(Dictionary& parameters, int button_index) const;
  void GenerateDragEventParameters(Dictionary& parameters) const;
  void UpdateHoverChain(const Dictionary& parameters, const Dictionary& drag_parameters,
                        const Vector2i& old_mouse_position);
  void UpdateDragHover(const Dictionary& drag_parameters);
  void StartDragIfAny();
  void CreateDragClone(Element* element);
  void ReleaseDragClone();
  void EndDrag(int key_modifier_state);
  void UpdateCursor();
  Element* HitTest(Element* element, const Vector2f& point, const Element* ignore_element);
  // Appends the element and its descendants in the order they are painted.
  void StackingOrder(Element* element, std::vector<Element*>& out);
  // The root's children (documents), bottom of the stacking order first.
  std::vector<Element*> DocumentsInOrder() const;
  static Element* FindFocusElement(Element* element);
  // Sends one "textinput" with the character.
  bool DispatchTextInput(char32_t character);

  String name;
  Vector2i dimensions;
  Element* root = nullptr;
  RenderInterface* render_interface = nullptr;
  bool registered = false;  // listed by name in Core
  bool destroying = false;

  Element* focus = nullptr;
  Element* hover = nullptr;
  Element* active = nullptr;
  std::vector<Element*> hover_chain;   // hover and its ancestors, deepest first
  std::vector<Element*> active_chain;  // elements marked "active" by the last press
  std::vector<ElementDocument*> document_focus_history;

  Element* drag = nullptr;
  Element* drag_hover = nullptr;
  std::vector<Element*> drag_hover_chain;
  bool drag_started = false;
  bool drag_verbose = false;
  bool drag_clone_wanted = false;
  ElementDocument* cursor_proxy = nullptr;
  Element* drag_clone = nullptr;

  Element* pressed[kMaxMouseButtons] = {};  // where each button went down
  Element* last_click_element = nullptr;
  float last_click_time = 0;
  Vector2i last_click_position;

  Vector2i mouse_position;
  String cursor_name;
  word pending_high_surrogate = 0;  // the first half of a pair typed as two units
};

// Called by a context that is being destroyed: forgets it by name.
void ReleaseContext(Context* context);

}  // namespace Rocket::Core
