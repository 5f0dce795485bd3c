// Window dragging from elements marked with the drag-region attribute:
// "" or "true" makes a direct click on the element a drag region, "deep"
// any click inside it, "false" forbids dragging. A clickable element without
// the attribute ends the search.
(function () {
  'use strict';
  const bridge = window[__TEMPLATE_bridge_global__];
  const ATTRIBUTE = __TEMPLATE_drag_attribute__;
  const CLICKABLE_TAGS = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
  const INTERACTIVE_ROLES = [
    'button', 'checkbox', 'combobox', 'gridcell', 'link', 'listbox', 'menuitem', 'menuitemcheckbox',
    'menuitemradio', 'option', 'radio', 'scrollbar', 'searchbox', 'slider', 'spinbutton', 'switch', 'tab',
    'textbox', 'treeitem',
  ];

  function isElement(node) {
    return node !== null && typeof node === 'object' && node.nodeType === 1 && typeof node.getAttribute === 'function';
  }

  function isClickable(element) {
    if (CLICKABLE_TAGS.indexOf(String(element.tagName).toUpperCase()) !== -1) return true;
    if (element.isContentEditable) return true;
    const tabIndex = element.getAttribute('tabindex');
    if (tabIndex !== null && tabIndex !== '-1') return true;
    const role = element.getAttribute('role');
    return role !== null && INTERACTIVE_ROLES.indexOf(role) !== -1;
  }

  // True when the mouse-down at path[0] lies in a drag region.
  function inDragRegion(path) {
    for (let i = 0; i < path.length; i++) {
      const element = path[i];
      if (!isElement(element)) continue;
      const value = element.getAttribute(ATTRIBUTE);
      if (value !== null) {
        if (value === 'deep') return true;
        if (value === '' || value === 'true') return i === 0;
        return false;
      }
      if (isClickable(element)) return false;
    }
    return false;
  }

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    if (!inDragRegion(path)) return;
    event.preventDefault();
    event.stopPropagation();
    const cmd = event.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    bridge.invoke(cmd).catch(function () {});
  });
})();
