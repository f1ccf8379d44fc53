const statusLine = document.getElementById("status");

async function showStatus() {
  const reply = await askVelmo2({ type: "ping" });
  statusLine.className = "status " + (reply.ok ? "ok" : "bad");
  statusLine.textContent = reply.ok
    ? `Velmo2 已连接 (版本 ${reply.version || "未知"})`
    : `无法连接 Velmo2: ${reply.error || "没有回答"}`;
}

async function showRecent() {
  const { recent = [] } = await chrome.storage.local.get("recent");
  const list = document.getElementById("recent");
  if (recent.length === 0) return;
  list.textContent = "";
  for (const entry of recent) {
    const li = document.createElement("li");
    li.className = entry.ok ? "ok" : "bad";
    li.title = entry.url;
    const mark = document.createElement("span");
    mark.className = "mark";
    mark.textContent = entry.ok ? "✓" : "✗";
    li.append(mark, entry.name || entry.url);
    if (!entry.ok && entry.error) {
      const error = document.createElement("div");
      error.className = "error";
      error.textContent = entry.error;
      li.append(error);
    }
    list.append(li);
  }
}

async function bindSettings() {
  const settings = await chrome.storage.local.get(DEFAULTS);
  const takeover = document.getElementById("takeover");
  const minSize = document.getElementById("minSize");
  const types = document.getElementById("types");
  takeover.checked = !!settings.takeover;
  minSize.value = settings.minSizeMiB;
  types.value = settings.types;
  takeover.addEventListener("change", () => chrome.storage.local.set({ takeover: takeover.checked }));
  minSize.addEventListener("change", () =>
    chrome.storage.local.set({ minSizeMiB: Math.max(0, Number(minSize.value) || 0) }));
  types.addEventListener("change", () => chrome.storage.local.set({ types: types.value.trim() }));
}

bindSettings();
showRecent();
showStatus();
