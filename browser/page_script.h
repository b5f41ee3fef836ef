// The script the browser controls run in every frame after its load: the
// catalogue's pages are not selectable or draggable, and the page's own
// context-menu event is cancelled.
#pragma once

inline constexpr const char* kPageScript = R"JS((function() {
    // Catalogue pages behave as an application, not as a document: nothing
    // is selected by mouse, keyboard or style, nothing in the body starts a
    // drag, and the page offers no context menu of its own.
    var style = document.createElement("style");
    style.textContent = "* { -webkit-user-select: none; -moz-user-select: none; -ms-user-select: none; user-select: none; }";
    document.head.appendChild(style);
    document.body.onselectstart = function() { return false; };
    document.body.ondragstart = function() { return false; };
    document.oncontextmenu = function(e) { e.preventDefault(); return false; };
})();)JS";
