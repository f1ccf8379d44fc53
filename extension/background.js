// Hands links and browser downloads to Velmo2 through its native host.
if (typeof importScripts === "function") importScripts("common.js");

const MENU_ID = "velmo2-download-link";
const MEDIA_MENU_ID = "velmo2-download-page-media";

// The link's cookies, each with its scope: Velmo2 sends each only where the
// browser itself would, after redirects too.
async function cookiesFor(url) {
  try {
    const cookies = await chrome.cookies.getAll({ url });
    return cookies.map((c) => ({
      name: c.name,
      value: c.value,
      domain: c.domain,
      hostOnly: !!c.hostOnly,
      path: c.path || "/",
      secure: !!c.secure,
      httpOnly: !!c.httpOnly,
    }));
  } catch (e) {
    return [];
  }
}

async function remember(entry) {
  const { recent = [] } = await chrome.storage.local.get("recent");
  recent.unshift(entry);
  await chrome.storage.local.set({ recent: recent.slice(0, RECENT_LIMIT) });
}

function showOutcome(ok) {
  chrome.action.setBadgeBackgroundColor({ color: ok ? "#2e7d32" : "#c62828" });
  chrome.action.setBadgeText({ text: ok ? "✓" : "!" });
  setTimeout(() => chrome.action.setBadgeText({ text: "" }), 5000);
}

async function sendToVelmo2(url, referrer, filename, size) {
  const message = { type: "download", url };
  if (filename) message.filename = filename;
  // The size lets Velmo2 see a download it already holds, paused or failed.
  if (Number.isSafeInteger(size) && size > 0) message.size = size;
  if (referrer && isAddable(referrer)) message.referrer = referrer;
  const cookies = isAddable(url) ? await cookiesFor(url) : [];
  if (cookies.length) message.cookies = cookies;
  message.userAgent = navigator.userAgent;
  const reply = await askVelmo2(message);
  await remember({ url, name: filename || (isAddable(url) ? nameFromUrl(url) : ""), ok: !!reply.ok, error: reply.error || "", time: Date.now() });
  showOutcome(!!reply.ok);
  return reply;
}

function nameFromUrl(url) {
  try {
    const path = new URL(url).pathname;
    return decodeURIComponent(path.substring(path.lastIndexOf("/") + 1));
  } catch (e) {
    return "";
  }
}

function baseName(path) {
  return (path || "").split(/[\\/]/).pop();
}

// "zip, iso, tar.gz": the name ends in one of them; an empty list takes all.
function typeMatches(name, types) {
  const wanted = String(types || "")
    .split(/[\s,;]+/)
    .map((t) => t.replace(/^\.+/, "").toLowerCase())
    .filter((t) => t);
  if (wanted.length === 0) return true;
  const lower = name.toLowerCase();
  return wanted.some((t) => lower.endsWith("." + t));
}

function createMenu() {
  chrome.contextMenus.removeAll(() => {
    chrome.contextMenus.create({ id: MENU_ID, title: "使用 Velmo2 下载", contexts: ["link"] });
    // The page itself: Velmo2 asks yt-dlp what it holds and lets the user choose.
    chrome.contextMenus.create({
      id: MEDIA_MENU_ID,
      title: "用 Velmo2 下载此页的视频",
      contexts: ["page", "video", "audio"],
      documentUrlPatterns: ["http://*/*", "https://*/*"],
    });
  });
}

chrome.runtime.onInstalled.addListener(createMenu);
chrome.runtime.onStartup.addListener(createMenu);

chrome.contextMenus.onClicked.addListener(async (info, tab) => {
  if (info.menuItemId === MEDIA_MENU_ID) {
    const page = info.pageUrl || (tab && tab.url) || "";
    if (!/^https?:\/\//i.test(page)) return;
    const reply = await askVelmo2({ type: "media", url: page });
    await remember({ url: page, name: (tab && tab.title) || page, ok: !!reply.ok, error: reply.error || "", time: Date.now() });
    showOutcome(!!reply.ok);
    return;
  }
  if (info.menuItemId !== MENU_ID || !info.linkUrl) return;
  sendToVelmo2(info.linkUrl, info.pageUrl || (tab && tab.url) || "", "");
});

// A browser download is taken over only when Velmo2 has said it took it;
// until then, and whenever it cannot be reached, the browser keeps it.
chrome.downloads.onCreated.addListener(async (item) => {
  const settings = await chrome.storage.local.get(DEFAULTS);
  if (!settings.takeover || item.state !== "in_progress" || item.incognito) return;
  const url = item.finalUrl || item.url;
  if (!isAddable(url)) return;
  const minBytes = Number(settings.minSizeMiB || 0) * 1024 * 1024;
  const size = item.totalBytes > 0 ? item.totalBytes : item.fileSize;
  if (minBytes > 0 && !(size >= minBytes)) return;
  const given = baseName(item.filename);
  if (!typeMatches(given || nameFromUrl(url), settings.types)) return;
  const reply = await sendToVelmo2(url, item.referrer || "", given, size);
  if (!reply.ok) return;
  try {
    await chrome.downloads.cancel(item.id);
  } catch (e) {
    // Already finished or gone: erasing it below is all that is left.
  }
  try {
    await chrome.downloads.erase({ id: item.id });
  } catch (e) {}
});
