// The demo catalogue's pages: program cards and rows, one-click installs
// through the program's page functions, the installed state, the updates the
// program lists, download progress, screenshots in the program's picture
// viewer, and links between the program's tabs.
//
// The program answers page calls through external.CallRequest (or
// NimCefWebInstance.call). A function the program has not got yet answers
// "Function does not exist." through the failure callback: the pages then
// keep working with what they have.
(function () {
  "use strict";

  var TAB = { recommend: 0, game: 1, office: 2, all: 3, pdf: 4, ppt: 5, update: 6, uninstall: 7, clean: 8, necessary: 9 };
  var STATE = { idle: 0, downloading: 1, downloaded: 2, installed: 3, listed: 4, failed: 6 };

  var softwares = [];
  var byId = {};
  var scanned = {};    // softid -> {filePath}: the program's last scan ("GetSoftList")
  var present = {};    // softid -> true/false: its uninstall key read now ("checksoftinstall")
  var updates = {};    // softid -> true: on the program's update list ("getupdatelist")
  var states = {};     // softid -> {state, progress, filePath}

  // ---- calling the program ----

  function inProgram() {
    return (typeof external !== "undefined" && external && typeof external.CallRequest === "function") ||
           typeof NimCefWebInstance !== "undefined";
  }

  // onDone(reply text) on success; onFail(code, text) when the program has
  // no such function or the page is not shown by the program.
  function call(name, params, onDone, onFail) {
    var text = typeof params === "string" ? params : JSON.stringify(params || {});
    onDone = onDone || function () {};
    onFail = onFail || function () {};
    if (typeof external !== "undefined" && external && typeof external.CallRequest === "function") {
      external.CallRequest({ fnName: name, params: text, onSuccess: onDone, onFailure: onFail });
      return;
    }
    if (typeof NimCefWebInstance !== "undefined") {
      NimCefWebInstance.call(name, params || {}, onDone);
      return;
    }
    onFail(-1, '{"message":"not in the program"}');
  }

  function parse(text) {
    if (typeof text !== "string" || text === "") return null;
    try { return JSON.parse(text); } catch (e) { return null; }
  }

  var noticeTimer = null;
  function notice(text) {
    var box = document.getElementById("notice");
    if (!box) {
      box = document.createElement("div");
      box.id = "notice";
      box.className = "notice";
      document.body.appendChild(box);
    }
    box.textContent = text;
    box.classList.add("show");
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(function () { box.classList.remove("show"); }, 2200);
  }

  // A message over the program's window; in the page when the program cannot.
  function toast(text) {
    call("ShowMessageBox", text, null, function () { notice(text); });
  }

  function selectTab(id, url) {
    var request = { id: id };
    if (url) request.url = url;
    call("selecttab", request, null, function () {
      if (url) location.href = url;
    });
  }

  // ---- the catalogue ----

  function loadCatalogue(done) {
    var request = new XMLHttpRequest();
    request.open("GET", "/catalogue/softwares.json");
    request.onload = function () {
      var catalogue = parse(request.responseText);
      softwares = (catalogue && catalogue.softwares) || [];
      byId = {};
      softwares.forEach(function (soft) { byId[soft.softid] = soft; });
      done();
    };
    request.onerror = function () { done(); };
    request.send();
  }

  function pageOf(soft) { return "/quellora/" + soft.softid + ".html"; }

  function taskJson(soft) {
    return {
      softid: soft.softid,
      filename: soft.filename,
      softname: soft.name,
      downurl: location.origin + "/installers/" + soft.filename,
      filelogo: location.origin + soft.logo,
      reg: soft.reg ? [soft.reg] : [],
      param: "/S",
      nSource: 1
    };
  }

  // Installed as far as the program knows: the keys read now decide, the
  // scan answers for what they have not been asked about yet.
  function isInstalled(softid) {
    if (present[softid] !== undefined) return present[softid];
    return !!scanned[softid];
  }

  // The program's main file, when the program found it.
  function mainFile(softid) {
    var state = states[softid];
    var file = (state && state.state === STATE.installed && state.filePath) || (scanned[softid] && scanned[softid].filePath) || "";
    return file.replace(/\\+/g, "\\");
  }

  function hasUpdate(soft) { return !!updates[soft.softid]; }

  function open(soft) {
    var file = mainFile(soft.softid);
    if (file) call("runapp", { name: file });
  }

  function install(soft) {
    var state = states[soft.softid];
    if (state && (state.state === STATE.downloading || state.state === STATE.listed || state.state === STATE.downloaded)) return;
    var justInstalled = state && state.state === STATE.installed;
    if (justInstalled || (isInstalled(soft.softid) && !hasUpdate(soft))) {
      open(soft);
      return;
    }
    setState(soft.softid, STATE.listed, 0);
    call("DownloadFile", taskJson(soft), function (text) {
      var reply = parse(text);
      if (!reply || reply.result !== true) {
        setState(soft.softid, STATE.idle, 0);
        toast("「" + soft.name + "」已在下载列表中");
      }
    }, function () {
      setState(soft.softid, STATE.idle, 0);
      notice("下载功能暂未开放，请稍后再试");
    });
  }

  // ---- the install buttons ----

  // An installed program's button says 已安装, and 打开 under the pointer
  // when the program knows its main file.
  function installedLook(soft) {
    return { text: "已安装", css: mainFile(soft.softid) ? "installed openable" : "installed", bar: 0 };
  }

  function buttonText(soft) {
    var state = states[soft.softid] || { state: STATE.idle, progress: 0 };
    switch (state.state) {
      case STATE.listed: return { text: "等待下载", css: "busy", bar: 0 };
      case STATE.downloading: return { text: "下载中 " + state.progress + "%", css: "busy", bar: state.progress };
      case STATE.downloaded: return { text: "安装中…", css: "busy", bar: 100 };
      case STATE.installed: return installedLook(soft);
      case STATE.failed: return { text: "重新下载", css: "failed", bar: 0 };
    }
    if (hasUpdate(soft)) return { text: "一键升级", css: "update", bar: 0 };
    if (isInstalled(soft.softid)) return installedLook(soft);
    return { text: "一键安装", css: "", bar: 0 };
  }

  function paintButtons(softid) {
    var buttons = document.querySelectorAll('.install[data-softid="' + softid + '"]');
    var soft = byId[softid];
    if (!soft) return;
    var look = buttonText(soft);
    Array.prototype.forEach.call(buttons, function (button) {
      button.className = "install" + (look.css ? " " + look.css : "");
      var hovered = button.matches(":hover") && button.classList.contains("openable");
      button.querySelector(".label").textContent = hovered ? "打开" : look.text;
      button.querySelector(".bar").style.width = look.bar + "%";
    });
  }

  function setState(softid, state, progress, filePath) {
    states[softid] = { state: state, progress: progress || 0, filePath: filePath || "" };
    if (state === STATE.installed) {
      present[softid] = true;
      delete updates[softid];
    }
    paintButtons(softid);
  }

  function makeButton(soft) {
    var button = document.createElement("button");
    button.className = "install";
    button.setAttribute("data-softid", soft.softid);
    button.innerHTML = '<span class="bar"></span><span class="label"></span>';
    button.addEventListener("click", function (event) {
      event.stopPropagation();
      install(soft);
    });
    button.addEventListener("mouseenter", function () {
      if (button.classList.contains("openable")) button.querySelector(".label").textContent = "打开";
    });
    button.addEventListener("mouseleave", function () { paintButtons(soft.softid); });
    return button;
  }

  function el(tag, css, text) {
    var node = document.createElement(tag);
    if (css) node.className = css;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function icon(soft, size) {
    var image = document.createElement("img");
    image.src = soft.logo;
    image.alt = "";
    image.width = size;
    image.height = size;
    return image;
  }

  function card(soft) {
    var box = el("div", "card");
    var top = el("div", "card-top");
    top.appendChild(icon(soft, 48));
    var title = el("div", "card-title");
    title.appendChild(el("div", "name", soft.name));
    title.appendChild(el("div", "meta", soft.size + " · v" + soft.version));
    top.appendChild(title);
    top.addEventListener("click", function () { location.href = pageOf(soft); });
    box.appendChild(top);
    box.appendChild(el("div", "comment", soft.shortcomment));
    box.appendChild(makeButton(soft));
    return box;
  }

  function row(soft, withCheck) {
    var line = el("div", "row");
    if (withCheck) {
      var check = document.createElement("input");
      check.type = "checkbox";
      check.checked = true;
      check.setAttribute("data-softid", soft.softid);
      line.appendChild(check);
    }
    var image = icon(soft, 40);
    image.addEventListener("click", function () { location.href = pageOf(soft); });
    line.appendChild(image);
    var info = el("div", "info");
    info.appendChild(el("div", "name", soft.name));
    info.appendChild(el("div", "comment", soft.shortcomment));
    info.addEventListener("click", function () { location.href = pageOf(soft); });
    line.appendChild(info);
    line.appendChild(el("div", "size", soft.size));
    line.appendChild(makeButton(soft));
    return line;
  }

  function fill(containerId, list, make) {
    var container = document.getElementById(containerId);
    if (!container) return;
    container.innerHTML = "";
    list.forEach(function (soft) { container.appendChild(make(soft)); });
    list.forEach(function (soft) { paintButtons(soft.softid); });
  }

  function pick(filter) { return softwares.filter(filter); }

  // ---- what the program knows ----

  // What the program knows of the installed programs: its last scan (with
  // each program's main file), its update list (which leaves out what the
  // user ignores and what is never offered an update), and the uninstall
  // keys as they are now.
  function readInstalled() {
    call("GetSoftList", "{}", function (text) {
      var result = parse(text);
      scanned = {};
      ((result && result.softList) || []).forEach(function (entry) {
        scanned[entry.softid] = { filePath: entry.filePath || "" };
      });
      refreshAll();
    });
    call("getupdatelist", "{}", function (text) {
      var list = parse(text);
      updates = {};
      ((list && list.softList) || []).forEach(function (entry) { updates[entry.softid] = true; });
      refreshAll();
    });
    checkInstalledByName();
  }

  function checkInstalledByName() {
    var names = softwares.map(function (soft) { return { name: soft.displayName }; });
    call("checksoftinstall", { newData: names }, function (text) {
      var result = parse(text);
      if (!result || !result.newData) return;
      result.newData.forEach(function (entry, index) {
        var soft = softwares[index];
        if (!soft || entry.name !== soft.displayName) return;
        present[soft.softid] = entry.installed === 1;
      });
      refreshAll();
    });
  }

  // A download already running when the page opens (no answer for a program
  // in no download list).
  function readStates(list) {
    list.forEach(function (soft) {
      call("GetSoftState", { softid: soft.softid }, function (text) {
        var reply = parse(text);
        if (reply && reply.softid === soft.softid && reply.state !== STATE.installed) setState(soft.softid, reply.state, reply.progress);
      });
    });
  }

  function refreshAll() {
    softwares.forEach(function (soft) { paintButtons(soft.softid); });
  }

  // The program calls these two in the page.
  window.RefreshSoftState = function (text) {
    var progress = typeof text === "string" ? parse(text) : text;
    if (!progress || typeof progress.softid !== "number") return;
    setState(progress.softid, progress.state, progress.progress, progress.filePath);
    if (progress.state === STATE.installed) setTimeout(readInstalled, 1500);
  };
  window.RefreshIndex = function () {
    window.Site.refreshCount += 1;
    readInstalled();
  };

  // ---- pages ----

  function bindTabLinks() {
    Array.prototype.forEach.call(document.querySelectorAll("[data-tab]"), function (link) {
      link.addEventListener("click", function (event) {
        event.preventDefault();
        selectTab(TAB[link.getAttribute("data-tab")], link.getAttribute("data-url") || "");
      });
    });
  }

  var pages = {
    home: function () {
      fill("hot", pick(function (s) { return s.category !== "game"; }).slice(0, 8), card);
      fill("necessary", pick(function (s) { return s.necessary; }).slice(0, 4), card);
      Natives.start();
    },
    game: function () {
      fill("games", pick(function (s) { return s.category === "game" || s.category === "media"; }), card);
      fill("more", pick(function (s) { return s.category === "network"; }), card);
    },
    office: function () {
      fill("office", pick(function (s) { return s.category === "office"; }), card);
      fill("tools", pick(function (s) { return s.category === "tools"; }), card);
    },
    all: function () {
      var chips = document.querySelectorAll(".chip");
      function show(category) {
        Array.prototype.forEach.call(chips, function (chip) {
          chip.classList.toggle("active", chip.getAttribute("data-category") === category);
        });
        fill("all", pick(function (s) { return category === "" || s.category === category; }), function (s) { return row(s, false); });
      }
      Array.prototype.forEach.call(chips, function (chip) {
        chip.addEventListener("click", function () { show(chip.getAttribute("data-category")); });
      });
      show("");
    },
    necessary: function () {
      fill("essentials", pick(function (s) { return s.necessary; }), function (s) { return row(s, true); });
      var bulk = document.getElementById("install-checked");
      if (bulk) bulk.addEventListener("click", function () {
        Array.prototype.forEach.call(document.querySelectorAll("#essentials input:checked"), function (check) {
          var soft = byId[Number(check.getAttribute("data-softid"))];
          if (soft) install(soft);
        });
      });
    },
    // The search page: the catalogue's matches for the keyword of its
    // address (form-encoded, '+' for a blank, as the program sends it), each
    // with the button of its state.
    search: function () {
      var match = /[?&]keyword=([^&]*)/.exec(location.search);
      var keyword = "";
      try { keyword = match ? decodeURIComponent(match[1].replace(/\+/g, " ")) : ""; } catch (e) {}
      var summary = document.getElementById("summary");
      var request = new XMLHttpRequest();
      request.open("GET", "/vantleDown/GetSoftSearchItems.jhtml?keyword=" + encodeURIComponent(keyword) + "&pageSize=50&pageNo=1");
      request.onload = function () {
        var reply = parse(request.responseText);
        var found = ((reply && reply.softwares) || []).map(function (item) { return byId[item.softid]; })
          .filter(function (soft) { return !!soft; });
        summary.textContent = "";
        summary.appendChild(document.createTextNode("搜索“"));
        summary.appendChild(el("em", "", keyword || "全部软件"));
        summary.appendChild(document.createTextNode("”，共找到 " + ((reply && reply.totalCount) || 0) + " 款软件"));
        if (!found.length) {
          var box = el("div", "search-empty");
          box.appendChild(el("strong", "", "没有找到与“" + keyword + "”相关的软件"));
          box.appendChild(document.createTextNode("换个关键词试试，例如软件的名称或用途"));
          var list = document.getElementById("results");
          list.parentNode.replaceChild(box, list);
          return;
        }
        fill("results", found, function (soft) { return row(soft, false); });
      };
      request.onerror = function () { summary.textContent = "搜索服务暂时无法访问，请稍后再试"; };
      request.send();
    },
    pdf: function () {
      fill("pdf-reader", pick(function (s) { return s.softid === 1006; }), card);
    },
    ppt: function () {
      fill("ppt-office", pick(function (s) { return s.softid === 1007; }), card);
    },
    detail: function () {
      var match = /\/(\d+)\.html$/.exec(location.pathname);
      var soft = match && byId[Number(match[1])];
      if (!soft) {
        document.getElementById("detail-name").textContent = "未找到该软件";
        return;
      }
      document.title = soft.name;
      document.getElementById("detail-logo").src = soft.logo;
      document.getElementById("detail-name").textContent = soft.name;
      document.getElementById("detail-version").textContent = "版本：" + soft.version;
      document.getElementById("detail-size").textContent = "大小：" + soft.size;
      document.getElementById("detail-comment").textContent = soft.shortcomment;
      document.getElementById("detail-text").textContent =
        soft.name + "（" + soft.displayName + "）是一款" + soft.shortcomment + "。安装包经过安全检测，支持一键安装，安装完成后可在「软件升级」中及时获取新版本，" +
        "不需要时可在「软件卸载」中彻底卸载并清理残留。";
      showScreenshots(soft);
      var slot = document.getElementById("detail-install");
      slot.appendChild(makeButton(soft));
      paintButtons(soft.softid);
      fill("related", pick(function (s) { return s.category === soft.category && s.softid !== soft.softid; }).slice(0, 4), card);
      // Opened by the program to install at once ("?install").
      if (/[?&]install(&|=|$)/.test(location.search)) install(soft);
    }
  };

  // A program's screenshots ("/quellora/shots/<softid>_<n>.png"); a click
  // opens them in the program's picture viewer at the one clicked.
  var SHOTS_PER_PROGRAM = 3;
  function showScreenshots(soft) {
    var holder = document.getElementById("detail-shots");
    if (!holder) return;
    var urls = [];
    for (var n = 1; n <= SHOTS_PER_PROGRAM; ++n) urls.push(location.origin + "/quellora/shots/" + soft.softid + "_" + n + ".png");
    urls.forEach(function (url, index) {
      var image = document.createElement("img");
      image.className = "shot";
      image.src = url;
      image.alt = soft.name + " 截图 " + (index + 1);
      image.addEventListener("click", function () {
        call("swiper", { images: JSON.stringify({ src: urls }), index: index }, null, function () {
          notice("请在岚柏软件管家中查看大图");
        });
      });
      holder.appendChild(image);
    });
  }

  // The program's own functions, shown on the home page.
  var Natives = {
    start: function () {
      var id = document.getElementById("client-id");
      if (!id) return;
      call("getServiceid", "{}", function (text) {
        var reply = parse(text);
        id.textContent = reply && reply.sevid ? reply.sevid : text;
      }, function () { id.textContent = inProgram() ? "（暂不可用）" : "（请在岚柏软件管家中打开）"; });
      call("GetInterfaceVer", { type: 1 }, function (text) {
        var reply = parse(text);
        document.getElementById("interface-ver").textContent = reply ? "接口版本 " + reply.ver : text;
      });
      document.getElementById("send-report").addEventListener("click", function () {
        var status = document.getElementById("report-status");
        call("report", { name: "home_demo", data: "page=home&action=click" }, function (text) {
          status.textContent = text === "true" ? "已发送使用统计" : text;
        }, function () { status.textContent = "发送失败"; });
      });
      document.getElementById("open-site").addEventListener("click", function () {
        var status = document.getElementById("open-status");
        call("openurl", { url: "https://www.orlenmark.com/" }, function (text) {
          status.textContent = text === "true" ? "已在浏览器中打开" : "无法打开该地址";
        }, function () { status.textContent = "无法打开该地址"; });
      });
      document.getElementById("show-toast").addEventListener("click", function () {
        toast("欢迎使用岚柏软件管家！");
      });
    }
  };

  window.Site = {
    start: function (page) {
      bindTabLinks();
      loadCatalogue(function () {
        if (pages[page]) pages[page]();
        readInstalled();
        readStates(softwares);
      });
    },
    call: call,
    toast: toast,
    // How often the program asked this page to refresh its installed state.
    refreshCount: 0
  };
})();
