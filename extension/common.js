// Shared by the background script and the popup.
const HOST = "org.velmo2.capture";
const SCHEMES = ["http:", "https:", "ftp:", "sftp:", "magnet:"];
const DEFAULTS = { takeover: false, minSizeMiB: 0, types: "" };
const RECENT_LIMIT = 10;

function isAddable(url) {
  try {
    return SCHEMES.includes(new URL(url).protocol);
  } catch (e) {
    return false;
  }
}

// The browser answers with an exception, or with nothing and lastError.
async function askVelmo2(message) {
  try {
    const reply = await chrome.runtime.sendNativeMessage(HOST, message);
    if (reply && typeof reply === "object") return reply;
    return { ok: false, error: "Velmo2 没有回答" };
  } catch (e) {
    return { ok: false, error: String((e && e.message) || e) };
  }
}
