<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AddDownloadDialog</name>
    <message>
        <source>增加下载资源</source>
        <translation>Add Downloads</translation>
    </message>
    <message>
        <source>链接资源(http,ftp,tcp...)</source>
        <translation>Links (http, ftp, magnet…)</translation>
    </message>
    <message>
        <source>下载前选择文件</source>
        <translation>Choose files before downloading</translation>
    </message>
    <message>
        <source>磁力链接取得元数据后先暂停，选好要下载的文件再开始</source>
        <translation>A magnet link pauses once its metadata has arrived; it starts when you have chosen the files to download</translation>
    </message>
    <message>
        <source>选择[Torrent/Metalink]文件</source>
        <translation>Torrent or Metalink file</translation>
    </message>
    <message>
        <source>请指定下载种子文件</source>
        <translation>Choose a Torrent or Metalink File</translation>
    </message>
    <message>
        <source>种子中的文件</source>
        <translation>Files in the torrent</translation>
    </message>
    <message>
        <source>下载文件夹</source>
        <translation>Download folder</translation>
    </message>
    <message>
        <source>请指定存在的文件夹</source>
        <translation>Choose an Existing Folder</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>种子中的文件：%1</source>
        <translation>Files in the torrent: %1</translation>
    </message>
    <message>
        <source>远程服务所在机器上的文件夹</source>
        <translation>A folder on the machine the remote service runs on</translation>
    </message>
    <message>
        <source>链接资源</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>每行一个链接；可用 [001-100] 或 [a-z] 批量生成，也可粘贴浏览器“复制为 cURL”得到的命令</source>
        <translation>One link per line; [001-100] or [a-z] makes a batch. A browser&apos;s &quot;Copy as cURL&quot; command works too</translation>
    </message>
    <message>
        <source>按分类存放</source>
        <translation>Sort by category</translation>
    </message>
    <message>
        <source>取消勾选则本次下载直接保存到上面的文件夹</source>
        <translation>When unchecked, this download is saved straight to the folder above</translation>
    </message>
    <message>
        <source>分类规则...</source>
        <translation>Categories…</translation>
    </message>
    <message>
        <source>更多选项</source>
        <translation>More options</translation>
    </message>
    <message>
        <source>无法使用这个种子：%1</source>
        <translation>This torrent cannot be used: %1</translation>
    </message>
    <message>
        <source>已从粘贴的命令中读出链接和选项，请在“更多选项”中核对。</source>
        <translation>The link and options were read from the pasted command; check them under &quot;More options&quot;.</translation>
    </message>
    <message>
        <source>批量链接：共 %1 个链接
第一个：%2
最后一个：%3</source>
        <translation>Batch: %1 links
First: %2
Last: %3</translation>
    </message>
    <message>
        <source>保存到：%1</source>
        <translation>Save to: %1</translation>
    </message>
    <message>
        <source>按链接的文件类型存放到“%1”下的分类文件夹</source>
        <translation>Sorted by file type into category folders under &quot;%1&quot;</translation>
    </message>
    <message>
        <source>此链接将保存到 %1</source>
        <translation>This link will be saved to %1</translation>
    </message>
    <message>
        <source>此链接将保存到 %1（%2）</source>
        <translation>This link will be saved to %1 (%2)</translation>
    </message>
    <message>
        <source>浏览: %1</source>
        <translation>Browse: %1</translation>
    </message>
    <message>
        <source>Torrent/Metalink 文件</source>
        <translation>Torrent or Metalink file</translation>
    </message>
    <message>
        <source>找不到所选的种子或 Metalink 文件：%1</source>
        <translation>The chosen torrent or Metalink file is not there any more: %1</translation>
    </message>
    <message>
        <source>没有要下载的内容：请在上面填入链接，或选择种子或 Metalink 文件。</source>
        <translation>Nothing to download: enter links above, or choose a torrent or Metalink file.</translation>
    </message>
    <message numerus="yes">
        <source>另有 %n 行也不能添加。</source>
        <translation>
            <numerusform>%n more line cannot be added either.</numerusform>
            <numerusform>%n more lines cannot be added either.</numerusform>
        </translation>
    </message>
    <message>
        <source>下载网页中的视频…</source>
        <translation>Download the video of a web page…</translation>
    </message>
    <message>
        <source>下载网页中的视频</source>
        <translation>Download the video of a web page</translation>
    </message>
    <message>
        <source>用 yt-dlp 找出链接所指网页中的视频和音频，选择后下载</source>
        <translation>Finds the video and audio of the linked web page with yt-dlp; choose what to download</translation>
    </message>
</context>
<context>
    <name>AgainSource</name>
    <message>
        <source>程序保存的种子副本已不在，无法重新下载</source>
        <translation>The copy of the torrent Velmo2 kept is gone, so it cannot be downloaded again</translation>
    </message>
    <message>
        <source>下载服务给出的来源不是可以添加的链接，未重新下载</source>
        <translation>The source the download service gave is not a link that can be added; not downloaded again</translation>
    </message>
</context>
<context>
    <name>BatchLinks</name>
    <message>
        <source>批量链接的范围“%1”从大到小，请写成从小到大：%2</source>
        <translation>The range &quot;%1&quot; counts down; write it from low to high: %2</translation>
    </message>
    <message>
        <source>一个链接最多只能有 %1 个范围：%2</source>
        <translation>A link can have at most %1 ranges: %2</translation>
    </message>
    <message>
        <source>批量链接展开后超过 %1 个，一次最多添加 %1 个链接，请缩小范围或分几次添加。</source>
        <translation>The batch makes more than %1 links. At most %1 links can be added at once; narrow the range or add them in parts.</translation>
    </message>
    <message>
        <source>第 %1 行是一条命令，不是链接。请清空链接框后把命令单独粘贴进来，程序会读出其中的链接和选项。</source>
        <translation>Line %1 is a command, not a link. Empty the link box and paste the command on its own; its link and options are then read from it.</translation>
    </message>
    <message>
        <source>批量链接展开后的文字超过 %1 MiB，一次添加不了这么多，请缩小范围或分几次添加。</source>
        <translation>The batch expands to more than %1 MiB of text, too much to add at once; narrow the range or add them in parts.</translation>
    </message>
    <message>
        <source>第 %1 行不能添加：%2
%3</source>
        <translation>Line %1 cannot be added: %2
%3</translation>
    </message>
</context>
<context>
    <name>BrowserItem</name>
    <message>
        <source>不是浏览器下载项</source>
        <translation>Not a download from a browser</translation>
    </message>
    <message>
        <source>不支持的链接: </source>
        <translation>Unsupported link: </translation>
    </message>
    <message>
        <source>链接含有控制字符</source>
        <translation>The link contains control characters</translation>
    </message>
    <message>
        <source>请求头格式错误</source>
        <translation>Malformed request header</translation>
    </message>
    <message>
        <source>请求头不可用: </source>
        <translation>Unusable request header: </translation>
    </message>
</context>
<context>
    <name>Categories</name>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>音乐</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>程序</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>种子</source>
        <translation>Torrents</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>有一条分类没有名称。</source>
        <translation>A category has no name.</translation>
    </message>
    <message>
        <source>分类名称“%1”不能含有“/”，也不能是“.”或“..”。</source>
        <translation>The category name &quot;%1&quot; cannot contain &quot;/&quot; or be &quot;.&quot; or &quot;..&quot;.</translation>
    </message>
    <message>
        <source>分类“%1”的默认选项有误：%2</source>
        <translation>The default options of the category &quot;%1&quot; are wrong: %2</translation>
    </message>
    <message>
        <source>连接数</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>分类“%1”含有控制字符。</source>
        <translation>The category &quot;%1&quot; contains control characters.</translation>
    </message>
</context>
<context>
    <name>CategoriesDialog</name>
    <message>
        <source>分类规则</source>
        <translation>Categories</translation>
    </message>
    <message>
        <source>按分类把新下载存放到不同的文件夹</source>
        <translation>Save new downloads to a folder by category</translation>
    </message>
    <message>
        <source>从上到下依次比较，第一条相符的规则决定文件夹。扩展名和网站用空格分隔；网站也包括其子域名。文件夹留空为下载文件夹下与分类同名的子文件夹，“.”为下载文件夹本身。</source>
        <translation>Rules are tried from the top; the first that matches picks the folder. Separate extensions and sites with spaces; a site includes its subdomains. An empty folder means a subfolder named after the category in the download folder; &quot;.&quot; means the download folder itself.</translation>
    </message>
    <message>
        <source>分类</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>扩展名</source>
        <translation>Extensions</translation>
    </message>
    <message>
        <source>网站（可选）</source>
        <translation>Sites (optional)</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>连接数</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>限速</source>
        <translation>Speed limit</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>新分类</source>
        <translation>New category</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Defaults</translation>
    </message>
    <message>
        <source>试一个链接：</source>
        <translation>Try a link:</translation>
    </message>
    <message>
        <source>试一个链接</source>
        <translation>Try a link</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>输入一个链接，看它会保存到哪里。</source>
        <translation>Enter a link to see where it would be saved.</translation>
    </message>
    <message>
        <source>此链接将保存到 %1（没有相符的分类）</source>
        <translation>This link will be saved to %1 (no category matches)</translation>
    </message>
    <message>
        <source>此链接将保存到 %1（%2）</source>
        <translation>This link will be saved to %1 (%2)</translation>
    </message>
    <message>
        <source>分类规则无法保存到设置文件。</source>
        <translation>The categories could not be saved to the settings file.</translation>
    </message>
    <message>
        <source>保存到</source>
        <translation>Saved to</translation>
    </message>
</context>
<context>
    <name>ChooseFilesDialog</name>
    <message>
        <source>选择文件 - %1</source>
        <translation>Choose Files – %1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ClipboardWatch</name>
    <message>
        <source>剪贴板中的链接</source>
        <translation>Links on the Clipboard</translation>
    </message>
    <message>
        <source>剪贴板中有一个链接, 要下载吗?</source>
        <translation>There is a link on the clipboard. Download it?</translation>
    </message>
    <message>
        <source>剪贴板中有 %1 个链接, 要下载吗?</source>
        <translation>There are %1 links on the clipboard. Download them?</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>忽略</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>ADDUri 失败:</source>
        <translation>Could not add the download: </translation>
    </message>
</context>
<context>
    <name>ClosingChoice</name>
    <message>
        <source>关闭窗口时，Velmo2 可以留在系统托盘里，下载照常进行。</source>
        <translation>When you close the window, Velmo2 can stay in the system tray and keep downloading.</translation>
    </message>
    <message>
        <source>关闭窗口后，下载服务仍在后台运行，下载照常进行。</source>
        <translation>After the window closes, the download engine keeps running in the background and your downloads go on.</translation>
    </message>
    <message numerus="yes">
        <source>现在有 %n 个下载正在进行或排队。</source>
        <translation>
            <numerusform>%n download is running or queued.</numerusform>
            <numerusform>%n downloads are running or queued.</numerusform>
        </translation>
    </message>
    <message>
        <source>留在托盘：窗口收起，点托盘图标可以再打开。
退出：Velmo2 关闭，下载服务仍在后台继续下载，下次打开时可以看到进度。
也可以先停止下载服务再退出。</source>
        <translation>Keep in tray: the window hides; click the tray icon to open it again.
Quit: Velmo2 closes, the engine keeps downloading in the background, and you see the progress next time you open it.
Or stop the engine first and then quit.</translation>
    </message>
    <message>
        <source>下次打开 Velmo2 时可以看到进度。也可以先停止下载服务再退出。</source>
        <translation>You will see the progress the next time you open Velmo2. Or stop the engine first and then quit.</translation>
    </message>
    <message>
        <source>这个选择会被记住，以后可以在“更多”菜单里更改。</source>
        <translation>Velmo2 remembers this choice; you can change it later in the “More” menu.</translation>
    </message>
    <message>
        <source>关闭 Velmo2</source>
        <translation>Close Velmo2</translation>
    </message>
    <message>
        <source>留在托盘</source>
        <translation>Keep in Tray</translation>
    </message>
    <message>
        <source>退出，后台继续下载</source>
        <translation>Quit, Keep Downloading</translation>
    </message>
    <message>
        <source>关闭，后台继续下载</source>
        <translation>Close, Keep Downloading</translation>
    </message>
    <message>
        <source>停止下载并退出</source>
        <translation>Stop Downloads and Quit</translation>
    </message>
</context>
<context>
    <name>CookieScope</name>
    <message>
        <source>Cookie 含有控制字符</source>
        <translation>A cookie contains control characters</translation>
    </message>
    <message>
        <source>Cookie 格式错误</source>
        <translation>Malformed cookie</translation>
    </message>
    <message>
        <source>Cookie 不可用: </source>
        <translation>Unusable cookie: </translation>
    </message>
</context>
<context>
    <name>CountdownDialog</name>
    <message>
        <source>全部下载已完成</source>
        <translation>All Downloads Finished</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>全部下载已完成，%1 秒后将%2。</source>
        <translation>All downloads have finished. %2 in %1 seconds.</translation>
    </message>
</context>
<context>
    <name>DoorRules</name>
    <message>
        <source>选项“%1”：%2</source>
        <translation>Option &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>不接受选项“%1”</source>
        <translation>The option &quot;%1&quot; is not accepted</translation>
    </message>
    <message>
        <source>格式错误</source>
        <translation>malformed</translation>
    </message>
    <message>
        <source>含有控制字符</source>
        <translation>contains control characters</translation>
    </message>
    <message>
        <source>每行应为“名称: 值”</source>
        <translation>each line must read &quot;Name: value&quot;</translation>
    </message>
    <message>
        <source>应为完整的文件夹路径</source>
        <translation>must be a full folder path</translation>
    </message>
    <message>
        <source>只能是单纯的文件名，不能含有路径、“..”或隐藏字符</source>
        <translation>must be a plain file name, without a path, &quot;..&quot; or hidden characters</translation>
    </message>
    <message>
        <source>应为 1 到 64 之间的整数</source>
        <translation>must be a whole number from 1 to 64</translation>
    </message>
    <message>
        <source>应为 1 到 16 之间的整数</source>
        <translation>must be a whole number from 1 to 16</translation>
    </message>
    <message>
        <source>应为整数</source>
        <translation>must be a whole number</translation>
    </message>
    <message>
        <source>应为整数，可带单位 K 或 M</source>
        <translation>must be a whole number, optionally with K or M</translation>
    </message>
    <message>
        <source>应为数字</source>
        <translation>must be a number</translation>
    </message>
    <message>
        <source>应为文件序号</source>
        <translation>must be file numbers</translation>
    </message>
    <message>
        <source>应为 true 或 false</source>
        <translation>must be true or false</translation>
    </message>
    <message>
        <source>应为“类型=十六进制值”</source>
        <translation>must read &quot;type=hex value&quot;</translation>
    </message>
    <message>
        <source>应为 http 或 https 网址</source>
        <translation>must be an http or https address</translation>
    </message>
    <message>
        <source>应为“主机:端口”</source>
        <translation>must read &quot;host:port&quot;</translation>
    </message>
    <message>
        <source>不能含有空白</source>
        <translation>cannot contain spaces</translation>
    </message>
    <message>
        <source>镜像不是可以下载的链接：%1</source>
        <translation>a mirror is not a link that can be downloaded: %1</translation>
    </message>
    <message>
        <source>只上传用户自己选择的种子或 Metalink 文件，不上传别处给出的本地路径</source>
        <translation>only a torrent or metalink file you chose yourself is uploaded, never a local path named elsewhere</translation>
    </message>
    <message>
        <source>文件夹“%1”不在下载文件夹中</source>
        <translation>the folder &quot;%1&quot; is not inside the download folder</translation>
    </message>
    <message>
        <source>下载编号无效</source>
        <translation>the download&apos;s number is not valid</translation>
    </message>
    <message>
        <source>这是本机文件的地址，不是下载链接；种子或 Metalink 文件请作为文件添加</source>
        <translation>this is the address of a file on this computer, not a download link; add a torrent or Metalink file as a file</translation>
    </message>
    <message>
        <source>链接不完整</source>
        <translation>the link is incomplete</translation>
    </message>
    <message>
        <source>不能下载“%1:”链接，只能下载 http、https、ftp、sftp 和磁力链接</source>
        <translation>“%1:” links cannot be downloaded; only http, https, ftp, sftp and magnet links can</translation>
    </message>
    <message>
        <source>不是链接，只能下载 http、https、ftp、sftp 和磁力链接</source>
        <translation>not a link; only http, https, ftp, sftp and magnet links can be downloaded</translation>
    </message>
    <message>
        <source>链接中有控制字符</source>
        <translation>the link holds a control character</translation>
    </message>
    <message>
        <source>链接中有空格（空格应写作 %20）</source>
        <translation>the link holds a space (a space is written %20)</translation>
    </message>
    <message>
        <source>链接中有引号</source>
        <translation>the link holds a quote</translation>
    </message>
    <message>
        <source>链接中有看不见的格式字符</source>
        <translation>the link holds an invisible formatting character</translation>
    </message>
    <message>
        <source>不是可以下载的链接：%1</source>
        <translation>not a link that can be downloaded: %1</translation>
    </message>
</context>
<context>
    <name>DownloadDetailsWindow</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>下载速度</source>
        <translation>Download speed</translation>
    </message>
    <message>
        <source>上传速度</source>
        <translation>Upload speed</translation>
    </message>
    <message>
        <source>剩余时间</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>限速</source>
        <translation>Speed limit</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>信息哈希</source>
        <translation>Info hash</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connections</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>下载信息</source>
        <translation>Download Details</translation>
    </message>
    <message>
        <source>%1：</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>概况</source>
        <translation>Overview</translation>
    </message>
    <message>
        <source>应用选择</source>
        <translation>Apply Selection</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>做种</source>
        <translation>Seeder</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>层级</source>
        <translation>Tier</translation>
    </message>
    <message>
        <source>分块</source>
        <translation>Pieces</translation>
    </message>
    <message>
        <source>复制原始信息</source>
        <translation>Copy Raw Data</translation>
    </message>
    <message>
        <source>已复制原始信息</source>
        <translation>Raw data copied</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>无法连接下载服务，稍后再试</source>
        <translation>Cannot reach the download service; trying again shortly</translation>
    </message>
    <message>
        <source>下载信息 - %1</source>
        <translation>Download Details – %1</translation>
    </message>
    <message>
        <source>（其中做种 %1）</source>
        <translation> (%1 seeding)</translation>
    </message>
    <message>
        <source>下载 %1，上传 %2</source>
        <translation>download %1, upload %2</translation>
    </message>
    <message>
        <source>只有种子下载可以选择文件</source>
        <translation>Only torrent downloads let you choose files</translation>
    </message>
    <message>
        <source>已应用文件选择</source>
        <translation>File selection applied</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>共 %1 块，每块 %2，已有 %3 块</source>
        <translation>%1 pieces of %2 each, %3 present</translation>
    </message>
    <message>
        <source>大小未知，还没有分块</source>
        <translation>Size unknown, no pieces yet</translation>
    </message>
    <message>
        <source>等待选择文件</source>
        <translation>Waiting for file choice</translation>
    </message>
    <message>
        <source>最近速度：</source>
        <translation>Recent speed:</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>做种中</source>
        <translation>Seeding</translation>
    </message>
    <message>
        <source>%1（订阅）</source>
        <translation>%1 (subscribed)</translation>
    </message>
    <message>
        <source>订阅</source>
        <translation>Subscribed</translation>
    </message>
    <message>
        <source>等待重试</source>
        <translation>Retry pending</translation>
    </message>
</context>
<context>
    <name>DownloadFiles</name>
    <message>
        <source>发生未知错误</source>
        <translation>An unknown error occurred</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>The connection timed out</translation>
    </message>
    <message>
        <source>找不到资源</source>
        <translation>Resource not found</translation>
    </message>
    <message>
        <source>多次找不到资源，已放弃</source>
        <translation>Resource not found too many times; gave up</translation>
    </message>
    <message>
        <source>下载速度过低，已中止</source>
        <translation>Download speed too low; stopped</translation>
    </message>
    <message>
        <source>网络出现问题</source>
        <translation>A network problem occurred</translation>
    </message>
    <message>
        <source>服务退出时下载尚未完成</source>
        <translation>The download was unfinished when the service quit</translation>
    </message>
    <message>
        <source>服务器不支持断点续传，无法继续下载</source>
        <translation>The server cannot resume a download, so it cannot go on</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>分块大小与控制文件中的不一致</source>
        <translation>The piece size differs from the one in the control file</translation>
    </message>
    <message>
        <source>另一个下载正在写同一个文件</source>
        <translation>Another download is writing the same file</translation>
    </message>
    <message>
        <source>同一个种子已经在下载中</source>
        <translation>The same torrent is already downloading</translation>
    </message>
    <message>
        <source>文件已经存在</source>
        <translation>The file already exists</translation>
    </message>
    <message>
        <source>文件重命名失败</source>
        <translation>Could not rename the file</translation>
    </message>
    <message>
        <source>无法打开已有的文件</source>
        <translation>Could not open the existing file</translation>
    </message>
    <message>
        <source>无法创建或清空文件</source>
        <translation>Could not create or truncate the file</translation>
    </message>
    <message>
        <source>读写文件出错</source>
        <translation>A file could not be read or written</translation>
    </message>
    <message>
        <source>无法创建文件夹</source>
        <translation>Could not create the folder</translation>
    </message>
    <message>
        <source>域名解析失败</source>
        <translation>Could not resolve the host name</translation>
    </message>
    <message>
        <source>无法解析 Metalink 文档</source>
        <translation>Could not parse the Metalink document</translation>
    </message>
    <message>
        <source>FTP 命令执行失败</source>
        <translation>An FTP command failed</translation>
    </message>
    <message>
        <source>HTTP 响应头有误或不符合预期</source>
        <translation>The HTTP response header was malformed or unexpected</translation>
    </message>
    <message>
        <source>重定向次数过多</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>HTTP 身份验证失败</source>
        <translation>HTTP authentication failed</translation>
    </message>
    <message>
        <source>无法解析种子文件</source>
        <translation>Could not parse the torrent file</translation>
    </message>
    <message>
        <source>种子文件已损坏或缺少必要信息</source>
        <translation>The torrent file is damaged or incomplete</translation>
    </message>
    <message>
        <source>磁力链接无效</source>
        <translation>Invalid magnet link</translation>
    </message>
    <message>
        <source>选项有误或无法识别</source>
        <translation>A wrong or unknown option</translation>
    </message>
    <message>
        <source>服务器暂时过载或正在维护，无法处理请求</source>
        <translation>The server is overloaded or down for maintenance and cannot handle the request</translation>
    </message>
    <message>
        <source>无法解析 JSON-RPC 请求</source>
        <translation>Could not parse the JSON-RPC request</translation>
    </message>
    <message>
        <source>错误代码 31</source>
        <translation>Error code 31</translation>
    </message>
    <message>
        <source>校验和验证失败</source>
        <translation>Checksum verification failed</translation>
    </message>
    <message>
        <source>错误代码 %1</source>
        <translation>Error code %1</translation>
    </message>
    <message>
        <source>不是有效的种子文件</source>
        <translation>Not a valid torrent file</translation>
    </message>
    <message>
        <source>种子中有文件没有长度</source>
        <translation>A file in the torrent has no length</translation>
    </message>
    <message>
        <source>种子中有文件的长度为负数</source>
        <translation>A file in the torrent has a negative length</translation>
    </message>
    <message>
        <source>种子中文件的总大小超出范围</source>
        <translation>The total size of the files in the torrent is out of range</translation>
    </message>
    <message>
        <source>种子中有文件没有路径</source>
        <translation>A file in the torrent has no path</translation>
    </message>
    <message>
        <source>种子中有文件的路径层级过深</source>
        <translation>A file in the torrent is nested too deep</translation>
    </message>
    <message>
        <source>种子中有文件的路径过长</source>
        <translation>A file in the torrent has too long a path</translation>
    </message>
    <message>
        <source>种子中没有文件</source>
        <translation>The torrent has no files</translation>
    </message>
    <message>
        <source>种子文件过大</source>
        <translation>The torrent file is too large</translation>
    </message>
    <message>
        <source>无法读取种子文件</source>
        <translation>Could not read the torrent file</translation>
    </message>
</context>
<context>
    <name>DownloadListModel</name>
    <message>
        <source>文件名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>总大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>已下载</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>速度</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time left</translation>
    </message>
    <message>
        <source>等待选择文件</source>
        <translation>Choose files</translation>
    </message>
    <message>
        <source>下载服务已不再保留这项下载，这一行来自 Velmo2 的下载记录。</source>
        <translation>The download service no longer keeps this download; this row comes from Velmo2&apos;s download records.</translation>
    </message>
    <message>
        <source>下载中</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>做种中</source>
        <translation>Seeding</translation>
    </message>
    <message>
        <source>等待重试</source>
        <translation>Retry pending</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
</context>
<context>
    <name>DownloadOptions</name>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>分段数</source>
        <translation>Segments</translation>
    </message>
    <message>
        <source>每服务器连接数</source>
        <translation>Connections per server</translation>
    </message>
    <message>
        <source>User-Agent</source>
        <translation>User-Agent</translation>
    </message>
    <message>
        <source>来源页面（Referer）</source>
        <translation>Referring page (Referer)</translation>
    </message>
    <message>
        <source>Cookie</source>
        <translation>Cookie</translation>
    </message>
    <message>
        <source>附加请求头</source>
        <translation>Extra headers</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>代理服务器</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>校验值</source>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>镜像链接</source>
        <translation>Mirrors</translation>
    </message>
    <message>
        <source>限速</source>
        <translation>Speed limit</translation>
    </message>
    <message>
        <source>做种分享率</source>
        <translation>Seed ratio</translation>
    </message>
    <message>
        <source>做种时间</source>
        <translation>Seeding time</translation>
    </message>
    <message>
        <source>“%1”：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>含有控制字符（如换行、制表符），请删除后再试。</source>
        <translation>Contains control characters (such as line breaks or tabs); remove them and try again.</translation>
    </message>
    <message>
        <source>只有添加单个链接时才能指定文件名。</source>
        <translation>A file name can only be given when adding a single link.</translation>
    </message>
    <message>
        <source>只能是文件名，不能包含路径或“/”“\”。</source>
        <translation>Must be a file name only, without a path, &quot;/&quot; or &quot;\&quot;.</translation>
    </message>
    <message>
        <source>不能以空格或“.”开头，也不能以空格结尾。</source>
        <translation>Cannot start with a space or &quot;.&quot;, or end with a space.</translation>
    </message>
    <message>
        <source>应为 1 到 64 之间的整数。</source>
        <translation>Must be a whole number from 1 to 64.</translation>
    </message>
    <message>
        <source>应为 1 到 16 之间的整数。</source>
        <translation>Must be a whole number from 1 to 16.</translation>
    </message>
    <message>
        <source>每行应为“名称: 值”，名称只能含字母、数字和“-”：%1</source>
        <translation>Each line must read &quot;Name: value&quot;, with only letters, digits and &quot;-&quot; in the name: %1</translation>
    </message>
    <message>
        <source>应为“名称=值”，多个之间用“;”隔开：%1</source>
        <translation>Must read &quot;name=value&quot;, several separated by &quot;;&quot;: %1</translation>
    </message>
    <message>
        <source>应为以 http:// 或 https:// 开头的网址。</source>
        <translation>Must be an address starting with http:// or https://.</translation>
    </message>
    <message>
        <source>填写了密码，也请填写用户名。</source>
        <translation>A password needs a user name too.</translation>
    </message>
    <message>
        <source>不能包含“:”。</source>
        <translation>Cannot contain &quot;:&quot;.</translation>
    </message>
    <message>
        <source>端口 %1 超出范围（1–65535）。</source>
        <translation>Port %1 is out of range (1–65535).</translation>
    </message>
    <message>
        <source>端口为空。</source>
        <translation>The port is missing.</translation>
    </message>
    <message>
        <source>应为“主机:端口”，可带 http://、https:// 或 ftp://。</source>
        <translation>Must read &quot;host:port&quot;, optionally with http://, https:// or ftp://.</translation>
    </message>
    <message>
        <source>应为“类型=十六进制值”，类型为 md5、sha-1、sha-224、sha-256、sha-384 或 sha-512。</source>
        <translation>Must read &quot;type=hex value&quot;, where the type is md5, sha-1, sha-224, sha-256, sha-384 or sha-512.</translation>
    </message>
    <message>
        <source>“=”后应为十六进制数字（0-9、a-f）。</source>
        <translation>Only hex digits (0-9, a-f) may follow &quot;=&quot;.</translation>
    </message>
    <message>
        <source>%1 的值应为 %2 位十六进制数字，现在是 %3 位。</source>
        <translation>A %1 value has %2 hex digits, not %3.</translation>
    </message>
    <message>
        <source>只有添加单个 http/ftp 链接时才能填写镜像。</source>
        <translation>Mirrors can only be given when adding a single http/ftp link.</translation>
    </message>
    <message>
        <source>不是可下载的 http、https、ftp 或 sftp 链接：%1</source>
        <translation>Not a downloadable http, https, ftp or sftp link: %1</translation>
    </message>
    <message>
        <source>应为整数，可带单位 K 或 M，如 500K、2M；0 为不限速。</source>
        <translation>Must be a whole number, optionally with K or M, such as 500K or 2M; 0 means no limit.</translation>
    </message>
    <message>
        <source>只对种子和磁力链接有效。</source>
        <translation>Applies to torrents and magnet links only.</translation>
    </message>
    <message>
        <source>应为 0 到 1000 之间的数，如 1.5；0 为不限。</source>
        <translation>Must be a number from 0 to 1000, such as 1.5; 0 means no limit.</translation>
    </message>
    <message>
        <source>应为分钟数（0 到 525600），如 30。</source>
        <translation>Must be a number of minutes (0 to 525600), such as 30.</translation>
    </message>
    <message>
        <source>含有会隐藏或颠倒文字顺序的字符（如方向控制符、零宽字符），请删除后再试。</source>
        <translation>Contains characters that hide or reverse text (such as direction marks or zero-width characters); remove them and try again.</translation>
    </message>
</context>
<context>
    <name>DownloadOptionsPanel</name>
    <message>
        <source>留空则用服务器给的名称；只用于单个链接</source>
        <translation>Empty for the server&apos;s name; single link only</translation>
    </message>
    <message>
        <source>留空为引擎默认</source>
        <translation>Empty for the engine&apos;s default</translation>
    </message>
    <message>
        <source>https://…</source>
        <translation>https://…</translation>
    </message>
    <message>
        <source>名称=值; 名称2=值2</source>
        <translation>name=value; name2=value2</translation>
    </message>
    <message>
        <source>每行一个，如 Authorization: Bearer …</source>
        <translation>One per line, such as Authorization: Bearer …</translation>
    </message>
    <message>
        <source>HTTP 或 FTP 登录用户名</source>
        <translation>HTTP or FTP login name</translation>
    </message>
    <message>
        <source>主机:端口，如 127.0.0.1:8080</source>
        <translation>host:port, such as 127.0.0.1:8080</translation>
    </message>
    <message>
        <source>如 500K、2M，留空不限</source>
        <translation>Such as 500K or 2M; empty for none</translation>
    </message>
    <message>
        <source>如 sha-256=十六进制值，或 md5=…</source>
        <translation>Such as sha-256=hex value, or md5=…</translation>
    </message>
    <message>
        <source>同一文件的其他下载地址，每行一个</source>
        <translation>Other addresses of the same file, one per line</translation>
    </message>
    <message>
        <source>仅种子和磁力链接，如 1.0</source>
        <translation>Torrents and magnets only, such as 1.0</translation>
    </message>
    <message>
        <source>分钟，仅种子和磁力链接</source>
        <translation>Minutes; torrents and magnets only</translation>
    </message>
    <message>
        <source>添加后先暂停</source>
        <translation>Add paused</translation>
    </message>
    <message>
        <source>Cookie、密码和认证请求头只交给下载引擎，本程序不在自己的记录里保存。为了重启后能继续下载，下载引擎会把它们原样写进自己的会话文件（在只有你的账户能读取的程序文件夹中），直到下载完成或被删除。</source>
        <translation>Cookies, passwords and authorization headers go only to the download engine; Velmo2 keeps them in none of its own records. So that a download can go on after a restart, the engine writes them as they are into its session file (in the program folder only your account can read) until the download finishes or is removed.</translation>
    </message>
    <message>
        <source>1–64，空为默认</source>
        <translation>1–64; empty: default</translation>
    </message>
    <message>
        <source>1 到 64，留空为引擎默认</source>
        <translation>1 to 64; empty for the engine&apos;s default</translation>
    </message>
    <message>
        <source>1–16，空为默认</source>
        <translation>1–16; empty: default</translation>
    </message>
    <message>
        <source>1 到 16，留空为引擎默认</source>
        <translation>1 to 16; empty for the engine&apos;s default</translation>
    </message>
    <message>
        <source>HTTP/FTP 登录名</source>
        <translation>HTTP/FTP login</translation>
    </message>
    <message>
        <source>主机:端口</source>
        <translation>host:port</translation>
    </message>
    <message>
        <source>如 500K，空为不限</source>
        <translation>e.g. 500K; empty: none</translation>
    </message>
    <message>
        <source>如 1.0</source>
        <translation>e.g. 1.0</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>minutes</translation>
    </message>
</context>
<context>
    <name>DownloadRows</name>
    <message>
        <source>另一个下载也使用这个文件</source>
        <translation>another download uses this file too</translation>
    </message>
    <message>
        <source>下载开始前已经存在, 不是这个下载写入的</source>
        <translation>it existed before the download started; this download did not write it</translation>
    </message>
</context>
<context>
    <name>DownloadService</name>
    <message>
        <source><byte value="xd"/>无法添加:<byte value="xd"/></source>
        <translation><byte value="xd"/>Not added:<byte value="xd"/></translation>
    </message>
    <message>
        <source>ADDUri 失败:</source>
        <translation>Could not add the download: </translation>
    </message>
    <message>
        <source>成功添加:</source>
        <translation>Added </translation>
    </message>
    <message>
        <source>条下载项</source>
        <translation> download(s)</translation>
    </message>
    <message>
        <source>请先启动服务!</source>
        <translation>Start the service first.</translation>
    </message>
    <message>
        <source>增加下载成功!</source>
        <translation>Download added.</translation>
    </message>
    <message>
        <source>增加下载失败!</source>
        <translation>Could not add the download.</translation>
    </message>
    <message>
        <source>下载停止失败:</source>
        <translation>: could not pause the download:</translation>
    </message>
    <message>
        <source>开始下载失败:<byte value="xd"/></source>
        <translation>Could not start the download:<byte value="xd"/></translation>
    </message>
    <message>
        <source>删除任务失败:<byte value="xd"/></source>
        <translation>Could not remove the download:<byte value="xd"/></translation>
    </message>
    <message>
        <source>确认要删除此项下载:<byte value="xd"/></source>
        <translation>Remove this download?<byte value="xd"/></translation>
    </message>
    <message>
        <source><byte value="xd"/>(远程服务所在机器上的文件将保持原样, 不会被删除)</source>
        <translation><byte value="xd"/>(The files on the remote service&apos;s machine are left as they are.)</translation>
    </message>
    <message>
        <source>确认要完全删除此项下载(包括文件):<byte value="xd"/></source>
        <translation>Remove this download and its files?<byte value="xd"/></translation>
    </message>
    <message>
        <source><byte value="xd"/><byte value="xd"/>以下文件将保留:</source>
        <translation><byte value="xd"/><byte value="xd"/>These files will be kept:</translation>
    </message>
    <message>
        <source>删除任务已取消: 提问期间切换了下载服务, 没有删除任何内容。</source>
        <translation>Removal cancelled: the download service changed while you were asked. Nothing was removed.</translation>
    </message>
    <message>
        <source>信息无法读取!!</source>
        <translation>The details could not be read.</translation>
    </message>
    <message>
        <source>文件在远程服务所在的机器上, 无法在本机浏览:<byte value="xd"/></source>
        <translation>The files are on the remote service&apos;s machine and cannot be browsed here:<byte value="xd"/></translation>
    </message>
    <message>
        <source>已开启模块:</source>
        <translation>Enabled features:</translation>
    </message>
    <message>
        <source>软件更新时间:</source>
        <translation>Release date: </translation>
    </message>
    <message>
        <source>服务没有回答</source>
        <translation>the service did not answer</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source> 项下载</source>
        <translation> download(s) could not </translation>
    </message>
    <message>
        <source>失败:</source>
        <translation>:</translation>
    </message>
    <message>
        <source><byte value="xd"/>…… (共 </source>
        <translation><byte value="xd"/>… (</translation>
    </message>
    <message>
        <source> 项)</source>
        <translation> in all)</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>be paused</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>be resumed</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>be removed</translation>
    </message>
    <message>
        <source>确认要删除这 </source>
        <translation>Remove these </translation>
    </message>
    <message>
        <source> 项下载:</source>
        <translation> downloads?</translation>
    </message>
    <message>
        <source>确认要完全删除这 </source>
        <translation>Remove these </translation>
    </message>
    <message>
        <source> 项下载(包括文件):</source>
        <translation> downloads and their files?</translation>
    </message>
    <message>
        <source> 个文件)</source>
        <translation> files in all)</translation>
    </message>
    <message>
        <source>: 未找到历史记录</source>
        <translation>: no history record found</translation>
    </message>
    <message>
        <source>收藏</source>
        <translation>be marked as favorites</translation>
    </message>
    <message>
        <source>移动</source>
        <translation>be moved</translation>
    </message>
    <message>
        <source>: 只有出错或已删除的下载可以重新下载</source>
        <translation>: only failed or removed downloads can be downloaded again</translation>
    </message>
    <message>
        <source>: 找不到原来的链接或种子</source>
        <translation>: the original link or torrent is gone</translation>
    </message>
    <message>
        <source>重新下载</source>
        <translation>be downloaded again</translation>
    </message>
    <message>
        <source>没有这个下载</source>
        <translation>There is no such download</translation>
    </message>
    <message>
        <source>无法读取下载的文件:<byte value="xd"/></source>
        <translation>Could not read the download&apos;s files:<byte value="xd"/></translation>
    </message>
    <message>
        <source>只有种子下载可以选择文件，磁力链接需等元数据下载完成。</source>
        <translation>Only torrent downloads let you choose files; a magnet link must finish fetching its metadata first.</translation>
    </message>
    <message>
        <source>请至少选择一个文件。</source>
        <translation>Choose at least one file.</translation>
    </message>
    <message>
        <source>选择文件失败:<byte value="xd"/></source>
        <translation>Could not choose the files:<byte value="xd"/></translation>
    </message>
    <message numerus="yes">
        <source>已重新添加 %n 项下载。</source>
        <translation>
            <numerusform>Added %n download again.</numerusform>
            <numerusform>Added %n downloads again.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 项下载未能重新添加:</source>
        <translation>
            <numerusform>%n download could not be added again:</numerusform>
            <numerusform>%n downloads could not be added again:</numerusform>
        </translation>
    </message>
    <message>
        <source>无法导入，没有添加任何下载。<byte value="xd"/></source>
        <translation>Could not import; no downloads were added.<byte value="xd"/></translation>
    </message>
    <message numerus="yes">
        <source>已导入 %n 项下载。</source>
        <translation>
            <numerusform>Imported %n download.</numerusform>
            <numerusform>Imported %n downloads.</numerusform>
        </translation>
    </message>
    <message>
        <source>“%1”不是 HTTP、HTTPS、FTP 或 SFTP 链接。</source>
        <translation>&quot;%1&quot; is not an HTTP, HTTPS, FTP or SFTP link.</translation>
    </message>
    <message>
        <source>只有单个文件的 HTTP/FTP 下载可以更换链接。</source>
        <translation>Only single-file HTTP/FTP downloads can have their link replaced.</translation>
    </message>
    <message>
        <source>只有已暂停或出错的下载可以更换链接。</source>
        <translation>Only paused or failed downloads can have their link replaced.</translation>
    </message>
    <message>
        <source>更换链接失败:<byte value="xd"/></source>
        <translation>Could not replace the link:<byte value="xd"/></translation>
    </message>
    <message>
        <source>不知道这项下载的文件在哪里，无法接着下载。</source>
        <translation>Where this download&apos;s file is is unknown, so it cannot be continued.</translation>
    </message>
    <message>
        <source>请填写做种分享率或做种时间。</source>
        <translation>Enter a share ratio or a seeding time.</translation>
    </message>
    <message>
        <source>无法读取这项下载：</source>
        <translation>Could not read this download: </translation>
    </message>
    <message>
        <source>只有种子下载可以做种。</source>
        <translation>Only torrent downloads can seed.</translation>
    </message>
    <message>
        <source>这项下载已经结束，无法再设置做种。</source>
        <translation>This download has ended; seeding can no longer be set.</translation>
    </message>
    <message>
        <source>下载服务没有接受做种设置：</source>
        <translation>The download service did not accept the seeding settings: </translation>
    </message>
    <message>
        <source>停止做种失败：</source>
        <translation>Could not stop seeding: </translation>
    </message>
    <message>
        <source>“%1”所在的磁盘空间不足，还差 %2。相关下载已暂停，腾出空间后会自动继续。</source>
        <translation>The disk of “%1” is short of space: %2 more is needed. Its downloads are paused and go on by themselves once space is freed.</translation>
    </message>
    <message>
        <source>“%1”所在的磁盘已满。相关下载已暂停，已下载的部分都保留着，腾出空间后会自动继续。</source>
        <translation>The disk of “%1” is full. Its downloads are paused, with everything downloaded so far kept, and go on by themselves once space is freed.</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>做种设置已保存，但未能开始做种：</source>
        <translation>The seeding goal was saved, but seeding could not start: </translation>
    </message>
    <message numerus="yes">
        <source>只添加了 %n 个下载，其余的没有添加:</source>
        <translation>
            <numerusform>Only %n download was added; the rest were not:</numerusform>
            <numerusform>Only %n downloads were added; the rest were not:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>只导入了 %n 项下载，其余的没有添加:</source>
        <translation>
            <numerusform>Only %n download was imported; the rest were not added:</numerusform>
            <numerusform>Only %n downloads were imported; the rest were not added:</numerusform>
        </translation>
    </message>
    <message>
        <source>无法比对已下载的部分</source>
        <translation>what has been downloaded cannot be compared</translation>
    </message>
    <message>
        <source>更换链接失败:<byte value="xd"/>下载服务没有及时移除原来的下载。</source>
        <translation>Could not replace the link:<byte value="xd"/>the download service did not remove the old download in time.</translation>
    </message>
    <message>
        <source>新链接的内容无法确认与已下载的部分相同（%1），已从头重新下载。</source>
        <translation>The new link could not be confirmed to serve the same content as what has been downloaded (%1), so the download has started again from the beginning.</translation>
    </message>
    <message>
        <source>以下各项没有添加:<byte value="xd"/></source>
        <translation>These were not added:<byte value="xd"/></translation>
    </message>
    <message>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>没有“%1”这个分类。</source>
        <translation>There is no category called &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>只有未完成的下载可以更换分类；已完成的文件请在文件管理器中移动。</source>
        <translation>Only an unfinished download can change category; move finished files in the file manager.</translation>
    </message>
    <message>
        <source>这项下载的文件不在它的文件夹里，无法移动。</source>
        <translation>This download&apos;s files are not in its folder, so it cannot be moved.</translation>
    </message>
    <message>
        <source>下载服务在另一台电脑上，已下载的文件无法移动。</source>
        <translation>The download service runs on another computer, so the files downloaded so far cannot be moved.</translation>
    </message>
    <message>
        <source>%1 里已有“%2”，为免覆盖，没有移动这项下载。</source>
        <translation>%1 already holds &quot;%2&quot;; to avoid overwriting it, the download was not moved.</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Could not create the folder %1</translation>
    </message>
    <message>
        <source>下载服务没有及时暂停这项下载，没有移动。</source>
        <translation>The download service did not pause this download in time; it was not moved.</translation>
    </message>
    <message>
        <source>下载服务没有接受新的文件夹:<byte value="xd"/></source>
        <translation>The download service did not accept the new folder:<byte value="xd"/></translation>
    </message>
    <message>
        <source>分享率 %1 / %2</source>
        <translation>ratio %1 / %2</translation>
    </message>
    <message>
        <source>分享率 %1</source>
        <translation>ratio %1</translation>
    </message>
    <message>
        <source>已上传 %1</source>
        <translation>%1 uploaded</translation>
    </message>
    <message>
        <source>已做种 %1 / %2 分钟</source>
        <translation>seeded %1 / %2 min</translation>
    </message>
    <message>
        <source>已做种 %1 分钟</source>
        <translation>seeded %1 min</translation>
    </message>
    <message>
        <source>做种 %1%：%2</source>
        <translation>Seeding %1%: %2</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>找不到程序保存的种子副本，无法再次做种。</source>
        <translation>The copy of the torrent Velmo2 kept is gone, so it cannot seed again.</translation>
    </message>
    <message>
        <source>未能再次做种：</source>
        <translation>Could not seed again: </translation>
    </message>
    <message>
        <source>下载引擎没有回答。</source>
        <translation>The download engine did not answer.</translation>
    </message>
    <message>
        <source>找不到所选的种子或 Metalink 文件：%1</source>
        <translation>The chosen torrent or Metalink file is not there any more: %1</translation>
    </message>
    <message>
        <source>没有要下载的内容：请填入链接，或选择种子或 Metalink 文件。</source>
        <translation>Nothing to download: enter links, or choose a torrent or Metalink file.</translation>
    </message>
    <message>
        <source>下载引擎没有接受这次添加：</source>
        <translation>The download engine did not take this addition: </translation>
    </message>
    <message>
        <source>无法在 %1 保存种子文件的副本，没有添加。</source>
        <translation>A copy of the torrent file could not be kept in %1; nothing was added.</translation>
    </message>
    <message>
        <source>不能替换：那里的文件不是本程序下载的，或者仍在下载</source>
        <translation>cannot replace: the file there was not downloaded by this program, or is still being downloaded</translation>
    </message>
    <message>
        <source>视频或音频没有添加，无法合并</source>
        <translation>The video or the audio was not added, so they cannot be joined</translation>
    </message>
</context>
<context>
    <name>EngineInUse</name>
    <message>
        <source>Velmo2 远程服务 </source>
        <translation>Velmo2 remote service </translation>
    </message>
</context>
<context>
    <name>FavouriteListModel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>FavouritesTab</name>
    <message>
        <source>下载此项</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>移除收藏</source>
        <translation>Remove from Favorites</translation>
    </message>
    <message>
        <source>移除所有收藏</source>
        <translation>Remove All Favorites</translation>
    </message>
    <message>
        <source>刷新列表</source>
        <translation>Refresh List</translation>
    </message>
    <message>
        <source>增加下载失败!</source>
        <translation>Could not add the download.</translation>
    </message>
    <message>
        <source>收藏与历史</source>
        <translation>Favorites and history</translation>
    </message>
</context>
<context>
    <name>FileSelectionTree</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>All</translation>
    </message>
    <message>
        <source>全不选</source>
        <translation>None</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>请至少选择一个文件。</source>
        <translation>Choose at least one file.</translation>
    </message>
    <message>
        <source>已选 %1 个文件，共 %2</source>
        <translation>%1 files selected, %2</translation>
    </message>
    <message>
        <source>；可用空间 %1</source>
        <translation>; %1 free</translation>
    </message>
    <message>
        <source>目标磁盘的可用空间不足</source>
        <translation>Not enough free space on the target disk</translation>
    </message>
    <message>
        <source>种子中的文件</source>
        <translation>Files in the torrent</translation>
    </message>
</context>
<context>
    <name>GlobalOptionEditor</name>
    <message>
        <source>编辑全局配置</source>
        <translation>Edit Global Option</translation>
    </message>
    <message>
        <source>默认值:</source>
        <translation>Default:</translation>
    </message>
    <message>
        <source>属性值:</source>
        <translation> value:</translation>
    </message>
    <message>
        <source>具体可以参考: &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt;</source>
        <translation>For details see: &lt;a href=&quot;%1&quot;&gt;%2&lt;/a&gt;</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>开启(True)</source>
        <translation>On (true)</translation>
    </message>
    <message>
        <source>请指定存在的文件夹</source>
        <translation>Choose an Existing Folder</translation>
    </message>
    <message>
        <source>请指定文件路径</source>
        <translation>Choose a File</translation>
    </message>
    <message>
        <source>浏览: %1</source>
        <translation>Browse: %1</translation>
    </message>
</context>
<context>
    <name>HeldBytes</name>
    <message>
        <source>无法创建 HTTP 客户端</source>
        <translation>Cannot create an HTTP client</translation>
    </message>
    <message>
        <source>新链接不支持分段读取（HTTP %1）</source>
        <translation>the new link does not support reading part of the file (HTTP %1)</translation>
    </message>
    <message>
        <source>新链接无法访问：%1</source>
        <translation>the new link cannot be reached: %1</translation>
    </message>
    <message>
        <source>新链接没有给出所要的那一段</source>
        <translation>the new link did not send the part that was asked for</translation>
    </message>
    <message>
        <source>不知道已下载了哪些部分</source>
        <translation>it is not known which parts have been downloaded</translation>
    </message>
    <message>
        <source>还没有下载完整的部分</source>
        <translation>no part has been downloaded completely yet</translation>
    </message>
    <message>
        <source>无法读取已下载的部分：%1</source>
        <translation>what has been downloaded cannot be read: %1</translation>
    </message>
    <message>
        <source>无法读取已下载的部分</source>
        <translation>what has been downloaded cannot be read</translation>
    </message>
    <message>
        <source>新链接在第 %1 字节处的内容与已下载的不同</source>
        <translation>at byte %1 the new link serves content different from what has been downloaded</translation>
    </message>
</context>
<context>
    <name>HistoryModel</name>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>下载中</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>添加时间</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>完成时间</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>下载历史</source>
        <translation>Download History</translation>
    </message>
    <message>
        <source>搜索名称、链接或文件夹</source>
        <translation>Search names, links or folders</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>全部状态</source>
        <translation>Any status</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation>Unfinished</translation>
    </message>
    <message>
        <source>添加日期</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>起始日期</source>
        <translation>From</translation>
    </message>
    <message>
        <source>截止日期</source>
        <translation>To</translation>
    </message>
    <message>
        <source>重新下载</source>
        <translation>Download Again</translation>
    </message>
    <message>
        <source>复制链接</source>
        <translation>Copy Links</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>导出…</source>
        <translation>Export…</translation>
    </message>
    <message>
        <source>导入…</source>
        <translation>Import…</translation>
    </message>
    <message>
        <source>清除记录</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>清除所选记录</source>
        <translation>Clear Selected</translation>
    </message>
    <message>
        <source>清除 30 天前的记录</source>
        <translation>Clear Older Than 30 Days</translation>
    </message>
    <message>
        <source>清除 90 天前的记录</source>
        <translation>Clear Older Than 90 Days</translation>
    </message>
    <message>
        <source>清除全部记录…</source>
        <translation>Clear All…</translation>
    </message>
    <message>
        <source>没有下载记录。</source>
        <translation>No download history.</translation>
    </message>
    <message>
        <source>下载记录暂时无法读取。</source>
        <translation>The download history cannot be read right now.</translation>
    </message>
    <message>
        <source>共 %1 条记录，显示前 %2 条</source>
        <translation>%1 records; showing the first %2</translation>
    </message>
    <message>
        <source>共 %1 条记录</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>文件夹已不存在：%1</source>
        <translation>The folder no longer exists: %1</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Could not write %1: %2</translation>
    </message>
    <message>
        <source>无法读取 %1</source>
        <translation>Could not read %1</translation>
    </message>
    <message>
        <source>aria2 输入文件 (*.txt *.aria2)</source>
        <translation>aria2 input file (*.txt *.aria2)</translation>
    </message>
    <message>
        <source>链接列表 (*.txt)</source>
        <translation>List of links (*.txt)</translation>
    </message>
    <message>
        <source>导入下载列表</source>
        <translation>Import Downloads</translation>
    </message>
    <message>
        <source>下载列表 (*.txt *.aria2);;所有文件 (*)</source>
        <translation>Download lists (*.txt *.aria2);;All files (*)</translation>
    </message>
    <message>
        <source>确定要清除 %1 天前添加的全部下载记录吗？</source>
        <translation>Clear every download record added more than %1 days ago?</translation>
    </message>
    <message>
        <source>确定要清除全部下载记录吗？已完成的下载将从列表中消失，文件不受影响。</source>
        <translation>Clear the whole download history? Finished downloads leave the list; their files are not touched.</translation>
    </message>
    <message>
        <source>Velmo2-下载列表</source>
        <translation>Velmo2-downloads</translation>
    </message>
    <message>
        <source>没有可以导出的记录，%1 未改动。</source>
        <translation>There are no records to export; %1 was left unchanged.</translation>
    </message>
    <message numerus="yes">
        <source>已将 %n 条记录导出到 %1。</source>
        <translation>
            <numerusform>%n record was exported to %1.</numerusform>
            <numerusform>%n records were exported to %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>没有下载记录，%1 未改动。</source>
        <translation>There is no download record; %1 was left unchanged.</translation>
    </message>
    <message>
        <source>下载记录无法读取，%1 未改动。</source>
        <translation>The download records could not be read; %1 was left unchanged.</translation>
    </message>
    <message>
        <source>这个列表要把下载保存到下载文件夹以外的文件夹：
%1

这些文件夹里的同名文件可能被覆盖。确定要保存到这些文件夹吗？</source>
        <translation>This list saves downloads into folders outside the download folder:
%1

Files of the same name in these folders may be overwritten. Save into these folders?</translation>
    </message>
    <message>
        <source>导出全部记录…</source>
        <translation>Export All Records…</translation>
    </message>
    <message numerus="yes">
        <source>导出所选的 %n 条记录…</source>
        <translation>
            <numerusform>Export the Selected Record…</numerusform>
            <numerusform>Export the %n Selected Records…</numerusform>
        </translation>
    </message>
    <message>
        <source>导出所选记录…</source>
        <translation>Export Selected Records…</translation>
    </message>
    <message numerus="yes">
        <source>导出所选的 %n 条记录</source>
        <translation>
            <numerusform>Export the Selected Record</numerusform>
            <numerusform>Export the %n Selected Records</numerusform>
        </translation>
    </message>
    <message>
        <source>导出全部下载记录</source>
        <translation>Export All Download Records</translation>
    </message>
</context>
<context>
    <name>HttpTransport</name>
    <message>
        <source>本机端口 %1 没有程序在监听</source>
        <translation>No program is listening on local port %1</translation>
    </message>
    <message>
        <source>本机端口 %1 由其他用户的程序监听,未发送请求</source>
        <translation>Local port %1 belongs to another user&apos;s program; the request was not sent</translation>
    </message>
    <message>
        <source>这个系统的 TLS 库不支持所需的设置,未发送请求: </source>
        <translation>This system&apos;s TLS library lacks a required setting; the request was not sent: </translation>
    </message>
    <message>
        <source>回答超过 %1 MiB,已中止</source>
        <translation>The answer exceeded %1 MiB and was cut off</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System Default</translation>
    </message>
    <message>
        <source>无法保存语言设置。</source>
        <translation>Could not save the language setting.</translation>
    </message>
    <message>
        <source>重新启动 Velmo2 后将使用所选的语言。</source>
        <translation>The chosen language will be used the next time Velmo2 starts.</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
</context>
<context>
    <name>LinkPanel</name>
    <message>
        <source>Velmo2主页</source>
        <translation>Velmo2 help</translation>
    </message>
    <message>
        <source>悠悠MP4</source>
        <translation>UUMP4</translation>
    </message>
    <message>
        <source>比特大雄</source>
        <translation>BTDX8</translation>
    </message>
    <message>
        <source>磁力狗</source>
        <translation>Ciligou</translation>
    </message>
    <message>
        <source>&lt;br&gt;&lt;br&gt;工具简介:&lt;br&gt;</source>
        <translation>&lt;br&gt;&lt;br&gt;Getting started:&lt;br&gt;</translation>
    </message>
    <message>
        <source>BT文件</source>
        <translation>Torrents</translation>
    </message>
    <message>
        <source>磁链</source>
        <translation>Magnet links</translation>
    </message>
    <message>
        <source>普通链接</source>
        <translation>Web links</translation>
    </message>
    <message>
        <source>先启动服务</source>
        <translation>Press Start,</translation>
    </message>
    <message>
        <source>再操作下载.</source>
        <translation>then add links.</translation>
    </message>
    <message>
        <source>&lt;br&gt;资源网站:&lt;br&gt;</source>
        <translation>&lt;br&gt;Resource sites:&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;br&gt;播放器:&lt;br&gt;</source>
        <translation>&lt;br&gt;Players:&lt;br&gt;</translation>
    </message>
    <message>
        <source>&lt;br&gt;帮助:&lt;br&gt;</source>
        <translation>&lt;br&gt;Help:&lt;br&gt;</translation>
    </message>
</context>
<context>
    <name>MediaDialog</name>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>仅音频</source>
        <translation>Audio only</translation>
    </message>
    <message>
        <source>下载网页中的视频</source>
        <translation>Download the video of a web page</translation>
    </message>
    <message>
        <source>解析状态</source>
        <translation>Resolver status</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Formats</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>播放列表中的视频</source>
        <translation>Videos of the playlist</translation>
    </message>
    <message>
        <source>显示更多</source>
        <translation>Show more</translation>
    </message>
    <message>
        <source>显示更多视频</source>
        <translation>Show more videos</translation>
    </message>
    <message>
        <source>保存到:</source>
        <translation>Save to:</translation>
    </message>
    <message>
        <source>下载文件夹</source>
        <translation>Download folder</translation>
    </message>
    <message>
        <source>选择下载文件夹</source>
        <translation>Choose the download folder</translation>
    </message>
    <message>
        <source>解析程序版本</source>
        <translation>Resolver version</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>下载所选</source>
        <translation>Download the selection</translation>
    </message>
    <message>
        <source>只能解析 http 或 https 网页链接</source>
        <translation>Only http and https web pages can be resolved</translation>
    </message>
    <message>
        <source>正在解析 %1 …</source>
        <translation>Resolving %1 …</translation>
    </message>
    <message>
        <source>yt-dlp %1（%2）</source>
        <translation>yt-dlp %1 (%2)</translation>
    </message>
    <message>
        <source>没有可以下载的格式</source>
        <translation>no format that can be downloaded</translation>
    </message>
    <message>
        <source>解析失败：%1</source>
        <translation>Resolving failed: %1</translation>
    </message>
    <message>
        <source>时长 %1</source>
        <translation>Duration %1</translation>
    </message>
    <message>
        <source>这个网页中没有可以下载的视频或音频</source>
        <translation>This web page has no video or audio to download</translation>
    </message>
    <message>
        <source>字幕：%1（%2）</source>
        <translation>Subtitles: %1 (%2)</translation>
    </message>
    <message>
        <source>这个播放列表是空的</source>
        <translation>This playlist is empty</translation>
    </message>
    <message numerus="yes">
        <source>播放列表，共 %n 个视频；每个视频下载最好的格式。</source>
        <translation>
            <numerusform>A playlist of %n video; the best format of each is downloaded.</numerusform>
            <numerusform>A playlist of %n videos; the best format of each is downloaded.</numerusform>
        </translation>
    </message>
    <message>
        <source>请选择下载文件夹</source>
        <translation>Choose a download folder</translation>
    </message>
    <message>
        <source>请至少选择一个视频</source>
        <translation>Choose at least one video</translation>
    </message>
    <message>
        <source>以下视频没有添加:<byte value="xd"/></source>
        <translation>These videos were not added:<byte value="xd"/></translation>
    </message>
    <message>
        <source>正在解析第 %1 个，共 %2 个…</source>
        <translation>Resolving %1 of %2…</translation>
    </message>
</context>
<context>
    <name>MediaInfo</name>
    <message>
        <source>无法读取解析程序返回的内容</source>
        <translation>Could not read what the resolver returned</translation>
    </message>
</context>
<context>
    <name>MediaItems</name>
    <message>
        <source>没有选择要下载的格式</source>
        <translation>No format was chosen</translation>
    </message>
    <message>
        <source>这个格式需要分段下载，目前还不能下载</source>
        <translation>This format is downloaded in fragments, which is not supported yet</translation>
    </message>
</context>
<context>
    <name>MediaJoin</name>
    <message>
        <source>合并的文件路径无效</source>
        <translation>The paths of the files to join are not valid</translation>
    </message>
    <message>
        <source>要合并的视频或音频文件不见了</source>
        <translation>The video or audio file to join is gone</translation>
    </message>
    <message>
        <source>ffmpeg 合并失败：%1</source>
        <translation>ffmpeg could not join the streams: %1</translation>
    </message>
    <message>
        <source>合并后的文件缺少视频或音频，已保留原来的两个文件</source>
        <translation>The joined file lacks its video or audio; the two parts were kept</translation>
    </message>
    <message>
        <source>无法保存合并后的文件：%1</source>
        <translation>Could not save the joined file: %1</translation>
    </message>
    <message>
        <source>“%1”的视频和音频没有合并：%2</source>
        <translation>The video and audio of “%1” were not joined: %2</translation>
    </message>
</context>
<context>
    <name>MediaResolver</name>
    <message>
        <source>只能解析 http 或 https 网页链接</source>
        <translation>Only http and https web pages can be resolved</translation>
    </message>
    <message>
        <source>无法启动 %1：%2</source>
        <translation>Could not start %1: %2</translation>
    </message>
    <message>
        <source>解析程序的输出超过 %1 MiB，已停止</source>
        <translation>The resolver wrote more than %1 MiB and was stopped</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>解析程序在 %1 秒内未完成，已停止</source>
        <translation>The resolver did not finish within %1 seconds and was stopped</translation>
    </message>
    <message>
        <source>解析程序出错（退出码 %1）</source>
        <translation>The resolver failed (exit code %1)</translation>
    </message>
    <message>
        <source>找不到 %1，请用“sudo apt install %2”安装。</source>
        <translation>%1 was not found. Install it with “sudo apt install %2”.</translation>
    </message>
    <message>
        <source>解析网页时出错</source>
        <translation>Resolving the page failed</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Velmo2提示信息</source>
        <translation>Velmo2</translation>
    </message>
    <message>
        <source>Velmo2错误信息</source>
        <translation>Velmo2 Error</translation>
    </message>
    <message>
        <source>Velmo2警告信息</source>
        <translation>Velmo2 Warning</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>OptionListModel</name>
    <message>
        <source>配置名</source>
        <translation>Option</translation>
    </message>
    <message>
        <source>配置值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>Default</translation>
    </message>
</context>
<context>
    <name>OptionsTab</name>
    <message>
        <source>强制刷新</source>
        <translation>Refresh Now</translation>
    </message>
    <message>
        <source>部分全局配置值有限制/或者是禁止修改的,请重新操作多几次</source>
        <translation>Some global options are restricted or cannot be changed. Please try again.</translation>
    </message>
    <message>
        <source>服务未启动,无法全局修改</source>
        <translation>The service is not running, so global options cannot be changed</translation>
    </message>
    <message>
        <source>下载服务的选项</source>
        <translation>Download service options</translation>
    </message>
</context>
<context>
    <name>PastedCommand</name>
    <message>
        <source>粘贴的命令里有未闭合的引号，无法读取。</source>
        <translation>The pasted command has an unclosed quote and cannot be read.</translation>
    </message>
    <message>
        <source>只能识别 curl 或 aria2c 命令。</source>
        <translation>Only curl and aria2c commands are understood.</translation>
    </message>
    <message>
        <source>粘贴的命令里没有可下载的链接。</source>
        <translation>The pasted command has no link to download.</translation>
    </message>
    <message>
        <source>命令中的以下选项本程序不支持，已忽略：%1</source>
        <translation>These options of the command are not supported and were ignored: %1</translation>
    </message>
    <message numerus="yes">
        <source>另有 %n 个既不是选项也不是链接的词，已忽略。</source>
        <translation>
            <numerusform>%n more word that is neither an option nor a link was ignored.</numerusform>
            <numerusform>%n more words that are neither options nor links were ignored.</numerusform>
        </translation>
    </message>
    <message>
        <source>粘贴的命令里的链接含有换行或其他控制字符，无法使用。</source>
        <translation>A link in the pasted command contains a line break or another control character and cannot be used.</translation>
    </message>
</context>
<context>
    <name>Power</name>
    <message>
        <source>无法连接系统总线 (D-Bus)，不能挂起或关机</source>
        <translation>Cannot reach the system bus (D-Bus), so cannot suspend or shut down</translation>
    </message>
    <message>
        <source>系统中没有 logind (systemd-logind)，不能挂起或关机</source>
        <translation>The system has no logind (systemd-logind), so cannot suspend or shut down</translation>
    </message>
    <message>
        <source>无法连接系统总线 (D-Bus)</source>
        <translation>Cannot reach the system bus (D-Bus)</translation>
    </message>
</context>
<context>
    <name>PresentQuestion</name>
    <message>
        <source>已完成</source>
        <translation>finished</translation>
    </message>
    <message>
        <source>正在下载</source>
        <translation>downloading</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>paused</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>removed</translation>
    </message>
    <message>
        <source>是否另起名称重新下载？</source>
        <translation>Download it again under a new name?</translation>
    </message>
    <message>
        <source>重复的下载</source>
        <translation>Download already there</translation>
    </message>
    <message>
        <source>显示已有的</source>
        <translation>Show the existing one</translation>
    </message>
    <message>
        <source>重新下载，另起名称</source>
        <translation>Download again under a new name</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message numerus="yes">
        <source>其余 %n 项也这样处理</source>
        <translation>
            <numerusform>Do the same for the %n other item</numerusform>
            <numerusform>Do the same for the %n other items</numerusform>
        </translation>
    </message>
    <message>
        <source>“%1”已在下载列表中（%2）。</source>
        <translation>“%1” is in the download list already (%2).</translation>
    </message>
    <message>
        <source>文件夹中已有同名文件：%1</source>
        <translation>A file of that name is in the folder already: %1</translation>
    </message>
    <message>
        <source>这次添加的项目中已有同名文件：%1</source>
        <translation>Another item of this addition has the same file: %1</translation>
    </message>
    <message>
        <source>链接：%1</source>
        <translation>Link: %1</translation>
    </message>
    <message>
        <source>那里的文件不是本程序下载完成的，或者仍在下载，不能替换。</source>
        <translation>The file there was not downloaded by this program, or is still being downloaded: it cannot be replaced.</translation>
    </message>
    <message>
        <source>要怎样处理？</source>
        <translation>What should be done?</translation>
    </message>
</context>
<context>
    <name>ProcessTab</name>
    <message>
        <source>本地端口</source>
        <translation>Local port</translation>
    </message>
    <message>
        <source>本地IP</source>
        <translation>Local IP</translation>
    </message>
    <message>
        <source>远程端口</source>
        <translation>Remote port</translation>
    </message>
    <message>
        <source>远程IP</source>
        <translation>Remote IP</translation>
    </message>
    <message>
        <source>进程ID</source>
        <translation>PID</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>State</translation>
    </message>
    <message>
        <source>应用程序</source>
        <translation>Program</translation>
    </message>
    <message>
        <source>本地端口:</source>
        <translation>Local port: </translation>
    </message>
    <message>
        <source>强制刷新</source>
        <translation>Refresh Now</translation>
    </message>
    <message>
        <source>进程与连接</source>
        <translation>Processes and connections</translation>
    </message>
</context>
<context>
    <name>RecordExport</name>
    <message>
        <source>第 %1 行：%2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>含有控制字符</source>
        <translation>contains control characters</translation>
    </message>
    <message>
        <source>选项前面没有链接</source>
        <translation>an option with no link before it</translation>
    </message>
    <message>
        <source>不是“名称=值”形式的选项</source>
        <translation>an option not of the form &quot;name=value&quot;</translation>
    </message>
    <message>
        <source>不支持的选项“%1”</source>
        <translation>the option &quot;%1&quot; is not supported</translation>
    </message>
    <message>
        <source>选项“%1”重复</source>
        <translation>the option &quot;%1&quot; is repeated</translation>
    </message>
    <message>
        <source>“%1”不是可以下载的链接</source>
        <translation>&quot;%1&quot; is not a link that can be downloaded</translation>
    </message>
    <message>
        <source>文件中没有可以下载的链接</source>
        <translation>The file has no link that can be downloaded</translation>
    </message>
</context>
<context>
    <name>RecordStore</name>
    <message>
        <source>无法打开下载记录 %1</source>
        <translation>Could not open the download records %1</translation>
    </message>
    <message>
        <source>下载记录文件已损坏，已另存为 %1，并新建了记录文件。</source>
        <translation>The download records file was damaged; it was saved as %1 and a new one was started.</translation>
    </message>
    <message>
        <source>下载记录文件 %1 已损坏，且无法移开。</source>
        <translation>The download records file %1 is damaged and could not be moved aside.</translation>
    </message>
    <message>
        <source>下载记录 %1 来自较新版本的 Velmo2，本版本不会改动它。</source>
        <translation>The download records %1 come from a newer Velmo2; this version leaves them unchanged.</translation>
    </message>
    <message>
        <source>下载记录 %1 现在无法打开（%2），本次运行不会记录下载，记录文件保持原样。</source>
        <translation>The download records %1 cannot be opened now (%2). Downloads will not be recorded while the program runs this time; the records file is left as it is.</translation>
    </message>
</context>
<context>
    <name>Recovery</name>
    <message>
        <source>服务器限制了请求次数（HTTP 429）</source>
        <translation>The server is limiting requests (HTTP 429)</translation>
    </message>
    <message>
        <source>服务器暂时出错（HTTP %1）</source>
        <translation>Temporary server error (HTTP %1)</translation>
    </message>
    <message>
        <source>服务器要求身份验证（HTTP 401），访问被拒绝</source>
        <translation>The server requires authentication (HTTP 401); access denied</translation>
    </message>
    <message>
        <source>服务器拒绝访问（HTTP 403）</source>
        <translation>The server denied access (HTTP 403)</translation>
    </message>
    <message>
        <source>服务器上没有这个文件（HTTP %1）</source>
        <translation>The file is not on the server (HTTP %1)</translation>
    </message>
    <message>
        <source>服务器上的文件已经变了，与已下载的部分对不上（HTTP 416）</source>
        <translation>The file on the server has changed and no longer matches what was downloaded (HTTP 416)</translation>
    </message>
    <message>
        <source>服务器拒绝了请求（HTTP %1）</source>
        <translation>The server refused the request (HTTP %1)</translation>
    </message>
    <message>
        <source>服务器上的文件已经变了（大小与原来不同）</source>
        <translation>The file on the server has changed (its size differs)</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>The connection timed out</translation>
    </message>
    <message>
        <source>服务器上没有这个文件（HTTP 404）</source>
        <translation>The file is not on the server (HTTP 404)</translation>
    </message>
    <message>
        <source>多次找不到文件，已放弃</source>
        <translation>The file was not found several times; gave up</translation>
    </message>
    <message>
        <source>下载速度过低，连接被中止</source>
        <translation>Download speed too low; the connection was dropped</translation>
    </message>
    <message>
        <source>网络出现问题</source>
        <translation>A network problem occurred</translation>
    </message>
    <message>
        <source>下载服务退出时尚未完成</source>
        <translation>Unfinished when the download service quit</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>域名解析失败</source>
        <translation>Could not resolve the host name</translation>
    </message>
    <message>
        <source>服务器暂时无法处理请求</source>
        <translation>The server cannot handle the request right now</translation>
    </message>
    <message>
        <source>校验和不符，下载的文件可能已损坏</source>
        <translation>Checksum mismatch; the downloaded file may be damaged</translation>
    </message>
    <message>
        <source>服务器拒绝连接</source>
        <translation>The server refused the connection</translation>
    </message>
    <message>
        <source>网络不可达</source>
        <translation>The network is unreachable</translation>
    </message>
    <message>
        <source>无法连接到服务器</source>
        <translation>Could not connect to the server</translation>
    </message>
    <message>
        <source>服务器连不上</source>
        <translation>The server cannot be reached</translation>
    </message>
    <message>
        <source>连接被重置</source>
        <translation>The connection was reset</translation>
    </message>
    <message>
        <source>连接被中断</source>
        <translation>The connection was interrupted</translation>
    </message>
    <message>
        <source>已自动重试 %1 次仍未成功：%2</source>
        <translation>Still failing after %1 automatic retries: %2</translation>
    </message>
    <message>
        <source>网络恢复后继续：%1</source>
        <translation>Goes on when the network is back: %1</translation>
    </message>
    <message>
        <source>正在重试：%1</source>
        <translation>Retrying now: %1</translation>
    </message>
    <message>
        <source>%1 前重试：%2</source>
        <translation>Retry by %1: %2</translation>
    </message>
    <message>
        <source>%1 重试：%2</source>
        <translation>Retry at %1: %2</translation>
    </message>
</context>
<context>
    <name>RemoteEngine</name>
    <message>
        <source>地址须以 http:// 或 https:// 开头</source>
        <translation>The address must begin with http:// or https://</translation>
    </message>
    <message>
        <source>地址缺少主机名</source>
        <translation>The address has no host name</translation>
    </message>
    <message>
        <source>地址中不能包含用户名或密码</source>
        <translation>The address must not contain a user name or password</translation>
    </message>
    <message>
        <source>地址缺少端口,例如 http://192.168.1.2:6800/jsonrpc</source>
        <translation>The address has no port, as in http://192.168.1.2:6800/jsonrpc</translation>
    </message>
    <message>
        <source>地址的路径须为 /jsonrpc</source>
        <translation>The address&apos;s path must be /jsonrpc</translation>
    </message>
    <message>
        <source>这个地址没有出示证书</source>
        <translation>This address presented no certificate</translation>
    </message>
    <message>
        <source>证书未通过系统验证: </source>
        <translation>The certificate failed the system&apos;s checks: </translation>
    </message>
    <message>
        <source>证书与已确认的证书不一致: </source>
        <translation>The certificate differs from the one confirmed before: </translation>
    </message>
    <message>
        <source>无法连接远程服务: </source>
        <translation>Cannot reach the remote service: </translation>
    </message>
    <message>
        <source>密钥错误: 远程服务拒绝了这个密钥 (Unauthorized)</source>
        <translation>Wrong secret: the remote service refused it (Unauthorized)</translation>
    </message>
    <message>
        <source>远程服务拒绝了请求: </source>
        <translation>The remote service refused the request: </translation>
    </message>
    <message>
        <source>这个地址的回答不是 aria2 的 JSON-RPC</source>
        <translation>This address does not answer as aria2&apos;s JSON-RPC</translation>
    </message>
</context>
<context>
    <name>RemoteEngineDialog</name>
    <message>
        <source>远程服务</source>
        <translation>Remote Service</translation>
    </message>
    <message>
        <source>当前使用: 远程服务 </source>
        <translation>In use: remote service </translation>
    </message>
    <message>
        <source>当前使用: 本机服务</source>
        <translation>In use: the service on this computer</translation>
    </message>
    <message>
        <source>http://主机:6800/jsonrpc 或 https://主机:6800/jsonrpc</source>
        <translation>http://host:6800/jsonrpc or https://host:6800/jsonrpc</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>密钥</source>
        <translation>Secret</translation>
    </message>
    <message>
        <source>注意: http 地址以明文传送密钥, 本机以外的服务建议使用 https。</source>
        <translation>Note: an http address sends the secret in clear text; use https for a service on another machine.</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test Connection</translation>
    </message>
    <message>
        <source>使用远程服务</source>
        <translation>Use Remote Service</translation>
    </message>
    <message>
        <source>使用本机服务</source>
        <translation>Use Local Service</translation>
    </message>
    <message>
        <source>清除证书</source>
        <translation>Forget Certificate</translation>
    </message>
    <message>
        <source>忘记为这个地址确认过的证书</source>
        <translation>Forget the certificate confirmed for this address</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>测试连接失败:<byte value="xd"/></source>
        <translation>The connection test failed:<byte value="xd"/></translation>
    </message>
    <message>
        <source>密钥保存在桌面密钥环中。</source>
        <translation>The secret is kept in the desktop keyring.</translation>
    </message>
    <message>
        <source>没有可用的桌面密钥环: 密钥保存在设置文件中(仅您本人可读)。</source>
        <translation>No desktop keyring is available: the secret is kept in the settings file (readable by you alone).</translation>
    </message>
    <message>
        <source>密钥将保存在桌面密钥环中; 没有密钥环时保存在设置文件中(仅您本人可读)。</source>
        <translation>The secret will be kept in the desktop keyring, or without one in the settings file (readable by you alone).</translation>
    </message>
    <message>
        <source>地址无效: </source>
        <translation>Invalid address: </translation>
    </message>
    <message>
        <source>已清除 </source>
        <translation>Forgot the certificate confirmed for </translation>
    </message>
    <message>
        <source> 的证书确认; 下次连接时重新验证。</source>
        <translation>; it will be checked again at the next connection.</translation>
    </message>
    <message>
        <source>正在连接...</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source> 出示的证书与此前确认的不同。<byte value="xd"/>请与服务器上的证书核对 SHA-256 指纹:<byte value="xd"/></source>
        <translation> presented a certificate that differs from the one confirmed before.<byte value="xd"/>Compare its SHA-256 fingerprint with the certificate on the server:<byte value="xd"/></translation>
    </message>
    <message>
        <source> 的证书未通过系统验证(例如自签名证书)。<byte value="xd"/>请与服务器上的证书核对 SHA-256 指纹:<byte value="xd"/></source>
        <translation> presented a certificate the system could not verify (a self-signed one, for example).<byte value="xd"/>Compare its SHA-256 fingerprint with the certificate on the server:<byte value="xd"/></translation>
    </message>
    <message>
        <source>远程服务 </source>
        <translation>The remote service </translation>
    </message>
    <message>
        <source><byte value="xd"/>确认改为信任这个证书吗?</source>
        <translation><byte value="xd"/>Trust this certificate from now on?</translation>
    </message>
    <message>
        <source><byte value="xd"/>确认信任这个证书吗?</source>
        <translation><byte value="xd"/>Trust this certificate?</translation>
    </message>
    <message>
        <source>连接成功: aria2 版本 </source>
        <translation>Connected: aria2 version </translation>
    </message>
    <message>
        <source>连接失败: </source>
        <translation>Connection failed: </translation>
    </message>
    <message>
        <source>测试结果</source>
        <translation>Test result</translation>
    </message>
</context>
<context>
    <name>ReplaceLinkDialog</name>
    <message>
        <source>更换链接</source>
        <translation>Replace Link</translation>
    </message>
    <message>
        <source>从新链接接着下载。新链接的内容与已下载的部分相同时保留已下载的部分，否则从头重新下载。</source>
        <translation>The download goes on from the new link. What has been downloaded is kept if the new link serves the same content; otherwise it starts again from the beginning.</translation>
    </message>
    <message>
        <source>当前链接</source>
        <translation>Current link</translation>
    </message>
    <message>
        <source>（无法读取）</source>
        <translation>(could not be read)</translation>
    </message>
    <message>
        <source>新链接</source>
        <translation>New link</translation>
    </message>
    <message>
        <source>当前链接：</source>
        <translation>Current link:</translation>
    </message>
    <message>
        <source>新链接：</source>
        <translation>New link:</translation>
    </message>
    <message>
        <source>更换后继续下载</source>
        <translation>Resume the download after replacing the link</translation>
    </message>
    <message>
        <source>更换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ScheduleDialog</name>
    <message>
        <source>计划</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>按计划调整下载</source>
        <translation>Adjust downloads by schedule</translation>
    </message>
    <message>
        <source>拖动鼠标涂抹：</source>
        <translation>Drag to paint:</translation>
    </message>
    <message>
        <source>全速</source>
        <translation>Full speed</translation>
    </message>
    <message>
        <source>限速 (下载 %1，上传 %2)</source>
        <translation>Limited (down %1, up %2)</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>计划只在 Velmo2 运行时生效：每到整点，按该小时的格子调整。
“停止”暂停正在进行的下载；回到“全速”或“限速”时，只继续由计划暂停的下载。</source>
        <translation>The schedule works while Velmo2 runs: on each hour it follows that hour&apos;s cell.
&quot;Stopped&quot; pauses running downloads; back at &quot;Full speed&quot; or &quot;Limited&quot;, only the downloads the schedule paused resume.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ScheduleGrid</name>
    <message>
        <source>周一</source>
        <translation>Mon</translation>
    </message>
    <message>
        <source>周二</source>
        <translation>Tue</translation>
    </message>
    <message>
        <source>周三</source>
        <translation>Wed</translation>
    </message>
    <message>
        <source>周四</source>
        <translation>Thu</translation>
    </message>
    <message>
        <source>周五</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>周六</source>
        <translation>Sat</translation>
    </message>
    <message>
        <source>周日</source>
        <translation>Sun</translation>
    </message>
</context>
<context>
    <name>SeedingDialog</name>
    <message>
        <source>做种设置</source>
        <translation>Seeding</translation>
    </message>
    <message>
        <source>下载完成后继续做种，直到达到分享率或做种时间（先到者为准）。重启后仍会继续，直到达到目标。</source>
        <translation>Once downloaded, the torrent seeds until it reaches the share ratio or the seeding time, whichever comes first. It seeds on after a restart until the goal is met.</translation>
    </message>
    <message>
        <source>做种分享率</source>
        <translation>Share ratio</translation>
    </message>
    <message>
        <source>如 1.5；0 为不限</source>
        <translation>e.g. 1.5; 0 for no limit</translation>
    </message>
    <message>
        <source>做种时间（分钟）</source>
        <translation>Seeding time (minutes)</translation>
    </message>
    <message>
        <source>做种分享率：</source>
        <translation>Share ratio:</translation>
    </message>
    <message>
        <source>做种时间（分钟）：</source>
        <translation>Seeding time (minutes):</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>如 60；留空为不限</source>
        <translation>e.g. 60; leave empty for no limit</translation>
    </message>
</context>
<context>
    <name>SpeedControl</name>
    <message>
        <source>不限</source>
        <translation>No limit</translation>
    </message>
</context>
<context>
    <name>SpeedDialogs</name>
    <message>
        <source>无操作</source>
        <translation>Do nothing</translation>
    </message>
    <message>
        <source>退出 Velmo2</source>
        <translation>Quit Velmo2</translation>
    </message>
    <message>
        <source>挂起</source>
        <translation>Suspend</translation>
    </message>
    <message>
        <source>关机</source>
        <translation>Shut down</translation>
    </message>
</context>
<context>
    <name>SpeedField</name>
    <message>
        <source>不限</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>%1的单位</source>
        <translation>Unit of %1</translation>
    </message>
</context>
<context>
    <name>SpeedGraph</name>
    <message>
        <source>速度曲线</source>
        <translation>Speed graph</translation>
    </message>
    <message numerus="yes">
        <source>最近 %n 分钟  蓝: 下载  绿: 上传</source>
        <translation>
            <numerusform>Last %n minute  Blue: download  Green: upload</numerusform>
            <numerusform>Last %n minutes  Blue: download  Green: upload</numerusform>
        </translation>
    </message>
    <message>
        <source>%1  下载 %2  上传 %3</source>
        <translation>%1  Down %2  Up %3</translation>
    </message>
    <message>
        <source>单击查看速度曲线</source>
        <translation>Click to see the speed graph</translation>
    </message>
</context>
<context>
    <name>SpeedLimitDialog</name>
    <message>
        <source>下载速度上限：</source>
        <translation>Download limit:</translation>
    </message>
    <message>
        <source>上传速度上限：</source>
        <translation>Upload limit:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>下载速度上限</source>
        <translation>Download limit</translation>
    </message>
    <message>
        <source>上传速度上限</source>
        <translation>Upload limit</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>远程服务地址无效:<byte value="xd"/></source>
        <translation>Invalid remote service address:<byte value="xd"/></translation>
    </message>
</context>
<context>
    <name>Tfrm_index</name>
    <message>
        <source>下载新资源</source>
        <translation>Add…</translation>
    </message>
    <message>
        <source>统计数据</source>
        <translation>Totals</translation>
    </message>
    <message>
        <source>启动服务</source>
        <translation>Start Engine</translation>
    </message>
    <message>
        <source>下载列表</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>配置管理</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>进程管理</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>收藏历史</source>
        <translation>Favorites</translation>
    </message>
    <message>
        <source>ADDUri 失败:</source>
        <translation>Could not add the download: </translation>
    </message>
    <message>
        <source>远程服务设置失败:<byte value="xd"/></source>
        <translation>Could not set up the remote service:<byte value="xd"/></translation>
    </message>
    <message>
        <source>已添加浏览器下载</source>
        <translation>Browser download added</translation>
    </message>
    <message>
        <source>进程启动失败:<byte value="xd"/></source>
        <translation>Could not start the service:<byte value="xd"/></translation>
    </message>
    <message>
        <source>正在关闭. 请稍等</source>
        <translation>Closing, please wait…</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>下载中</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>已完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>出错</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>移动失败:<byte value="xd"/></source>
        <translation>Could not move:<byte value="xd"/></translation>
    </message>
    <message>
        <source>按文件名搜索 (Ctrl+F)</source>
        <translation>Search by name (Ctrl+F)</translation>
    </message>
    <message>
        <source>添加新的下载</source>
        <translation>Add Download…</translation>
    </message>
    <message>
        <source>暂停下载</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>继续下载</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>选择文件…</source>
        <translation>Choose Files…</translation>
    </message>
    <message>
        <source>重新下载</source>
        <translation>Download Again</translation>
    </message>
    <message>
        <source>移除收藏下载</source>
        <translation>Remove from Favorites</translation>
    </message>
    <message>
        <source>加入收藏下载</source>
        <translation>Add to Favorites</translation>
    </message>
    <message>
        <source>限制速度…</source>
        <translation>Limit Speed…</translation>
    </message>
    <message>
        <source>删除下载</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>彻底删除下载(包括文件)</source>
        <translation>Remove with Files</translation>
    </message>
    <message>
        <source>移到最前</source>
        <translation>Move to Top</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>移到最后</source>
        <translation>Move to Bottom</translation>
    </message>
    <message>
        <source>彻底删除未活动的</source>
        <translation>Remove Inactive with Files</translation>
    </message>
    <message>
        <source>全部暂停</source>
        <translation>Pause All</translation>
    </message>
    <message>
        <source>全部开始</source>
        <translation>Resume All</translation>
    </message>
    <message>
        <source>查看下载信息</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>浏览文件</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>yyyy年M月d日</source>
        <translation>MMM d, yyyy</translation>
    </message>
    <message>
        <source>yyyy年M月d日 HH:mm:ss</source>
        <translation>MMM d, yyyy HH:mm:ss</translation>
    </message>
    <message>
        <source>刷新-</source>
        <translation>Refreshed </translation>
    </message>
    <message>
        <source>确认要删除这 </source>
        <translation>Remove these </translation>
    </message>
    <message>
        <source> 项下载? 文件保留在原处:</source>
        <translation> downloads? The files stay where they are:</translation>
    </message>
    <message>
        <source>收藏操作成功!</source>
        <translation>Favorites updated.</translation>
    </message>
    <message>
        <source>信息无法读取!!</source>
        <translation>The details could not be read.</translation>
    </message>
    <message>
        <source>操作失败:<byte value="xd"/></source>
        <translation>The command failed:<byte value="xd"/></translation>
    </message>
    <message>
        <source>下载停止失败:</source>
        <translation>: could not pause the download:</translation>
    </message>
    <message>
        <source>开始下载失败:<byte value="xd"/></source>
        <translation>Could not start the download:<byte value="xd"/></translation>
    </message>
    <message>
        <source>删除任务失败:<byte value="xd"/></source>
        <translation>Could not remove the download:<byte value="xd"/></translation>
    </message>
    <message>
        <source>信息无法读取!!<byte value="xd"/></source>
        <translation>The details could not be read.<byte value="xd"/></translation>
    </message>
    <message>
        <source>未找到历史记录?</source>
        <translation>No history record was found.</translation>
    </message>
    <message>
        <source>Velmo2 远程服务已经停止 </source>
        <translation>Velmo2 remote service stopped </translation>
    </message>
    <message>
        <source>Velmo2 服务已经停止</source>
        <translation>Velmo2 service stopped</translation>
    </message>
    <message>
        <source>远程服务: 已连接</source>
        <translation>Remote service: connected</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>下载完成</source>
        <translation>Download finished</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open Folder</translation>
    </message>
    <message>
        <source>远程服务...</source>
        <translation>Remote Service…</translation>
    </message>
    <message>
        <source>监视剪贴板</source>
        <translation>Watch the Clipboard</translation>
    </message>
    <message>
        <source>远程服务地址无效:<byte value="xd"/></source>
        <translation>Invalid remote service address:<byte value="xd"/></translation>
    </message>
    <message>
        <source>没有可用的桌面密钥环: 远程服务的密钥保存在设置文件中(仅您本人可读)。</source>
        <translation>No desktop keyring is available: the remote service&apos;s secret is kept in the settings file (readable by you alone).</translation>
    </message>
    <message>
        <source>远程服务</source>
        <translation>Remote</translation>
    </message>
    <message>
        <source>远程服务: 连接失败</source>
        <translation>Remote service: connection failed</translation>
    </message>
    <message>
        <source>远程服务连接失败</source>
        <translation>Cannot reach the remote service</translation>
    </message>
    <message>
        <source>停止服务</source>
        <translation>Stop Engine</translation>
    </message>
    <message>
        <source>进程停止失败:<byte value="xd"/></source>
        <translation>Could not stop the service:<byte value="xd"/></translation>
    </message>
    <message>
        <source>状态读取失败:<byte value="xd"/></source>
        <translation>Could not read the status:<byte value="xd"/></translation>
    </message>
    <message>
        <source>增加下载失败!<byte value="xd"/></source>
        <translation>Could not add the download.<byte value="xd"/></translation>
    </message>
    <message>
        <source>请先启动服务!!!</source>
        <translation>Start the service first.</translation>
    </message>
    <message>
        <source>增加下载失败!</source>
        <translation>Could not add the download.</translation>
    </message>
    <message>
        <source>系统未能执行该操作：<byte value="xd"/></source>
        <translation>The system could not do this:<byte value="xd"/></translation>
    </message>
    <message>
        <source>Velmo2 计划未能全部执行</source>
        <translation>Velmo2: the schedule was not fully applied</translation>
    </message>
    <message>
        <source>限速</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>下载服务未运行，无法切换限速</source>
        <translation>The download service is not running, so the limit cannot be switched</translation>
    </message>
    <message>
        <source>下载服务未接受限速设置</source>
        <translation>The download service did not accept the speed limits</translation>
    </message>
    <message>
        <source>下载服务未能恢复原来的速度上限</source>
        <translation>The download service could not restore the previous speed limits</translation>
    </message>
    <message>
        <source>限速已开启</source>
        <translation>Speed limit on</translation>
    </message>
    <message>
        <source>正常速度 (点击开启限速)</source>
        <translation>Full speed (click to limit)</translation>
    </message>
    <message>
        <source>未生效</source>
        <translation>not in force</translation>
    </message>
    <message>
        <source>
当前上限：下载 %1，上传 %2</source>
        <translation>
Limits in force: download %1, upload %2</translation>
    </message>
    <message>
        <source>限速设置</source>
        <translation>Speed Limits</translation>
    </message>
    <message>
        <source>开启“限速”时使用的速度上限；0 表示不限。</source>
        <translation>The limits used while &quot;Limit&quot; is on; 0 means no limit.</translation>
    </message>
    <message>
        <source>无法读取该下载的速度上限</source>
        <translation>Could not read this download&apos;s speed limits</translation>
    </message>
    <message>
        <source>限制速度</source>
        <translation>Limit Speed</translation>
    </message>
    <message>
        <source>只对这个下载生效；0 表示不限。</source>
        <translation>For this download only; 0 means no limit.</translation>
    </message>
    <message>
        <source>下载服务未接受该下载的速度上限</source>
        <translation>The download service did not accept this download&apos;s limits</translation>
    </message>
    <message>
        <source>限速设置…</source>
        <translation>Speed Limits…</translation>
    </message>
    <message>
        <source>计划…</source>
        <translation>Schedule…</translation>
    </message>
    <message>
        <source>全部完成后</source>
        <translation>When All Are Done</translation>
    </message>
    <message>
        <source>下载时阻止系统休眠</source>
        <translation>Keep the System Awake While Downloading</translation>
    </message>
    <message>
        <source>更换链接…</source>
        <translation>Replace Link…</translation>
    </message>
    <message>
        <source>下载历史…</source>
        <translation>Download History…</translation>
    </message>
    <message>
        <source>页面</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>按文件名搜索</source>
        <translation>Search by name</translation>
    </message>
    <message>
        <source>速度:%1 总大小:%2 已下载:%3</source>
        <translation>Speed: %1  Total: %2  Done: %3</translation>
    </message>
    <message>
        <source>下载 %1  上传 %2</source>
        <translation>Down %1  Up %2</translation>
    </message>
    <message>
        <source>下载服务未运行</source>
        <translation>The download service is not running</translation>
    </message>
    <message>
        <source>按分类筛选</source>
        <translation>Filter by category</translation>
    </message>
    <message>
        <source>只显示一个分类的下载</source>
        <translation>Show the downloads of one category only</translation>
    </message>
    <message>
        <source>全部分类</source>
        <translation>All categories</translation>
    </message>
    <message>
        <source>停止做种</source>
        <translation>Stop Seeding</translation>
    </message>
    <message>
        <source>做种设置…</source>
        <translation>Seeding…</translation>
    </message>
    <message>
        <source>Tracker 订阅…</source>
        <translation>Tracker Lists…</translation>
    </message>
    <message>
        <source>更换链接失败:</source>
        <translation>Could not replace the link: </translation>
    </message>
    <message>
        <source>（未知）</source>
        <translation>(unknown)</translation>
    </message>
    <message>
        <source>浏览器交来的“%1”（%2）与列表中%3的一项同名、同大小。
那一项来自 %4，新链接来自 %5。
用新链接继续那一项吗？只有新链接给出的内容与已下载的部分相同时才保留已下载的部分，否则从头下载。
选“否”则把它作为新的下载加入。</source>
        <translation>The browser handed over “%1” (%2), which has the same name and size as a download in the list (%3).
That download comes from %4; the new link comes from %5.
Continue that download from the new link? What has been downloaded is kept only if the new link serves the same content; otherwise the download starts again from the beginning.
Choose “No” to add it as a new download.</translation>
    </message>
    <message>
        <source>设置分类…</source>
        <translation>Set Category…</translation>
    </message>
    <message>
        <source>已更换链接。这项下载仍是暂停的，选“继续下载”后从新链接接着下载。</source>
        <translation>The link was replaced. The download is still paused; choose &quot;Resume&quot; to go on from the new link.</translation>
    </message>
    <message>
        <source>已更换链接，但无法继续下载:<byte value="xd"/></source>
        <translation>The link was replaced, but the download could not be resumed:<byte value="xd"/></translation>
    </message>
    <message>
        <source>设置分类</source>
        <translation>Set Category</translation>
    </message>
    <message>
        <source>把这项下载连同已下载的文件移到分类的文件夹：</source>
        <translation>Move this download, with the files downloaded so far, to the folder of the category:</translation>
    </message>
    <message>
        <source>等待重试</source>
        <translation>Retry pending</translation>
    </message>
    <message>
        <source>下载历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>所有下载过的文件，包括已从列表中删除的 (Ctrl+H)</source>
        <translation>Every download so far, including those removed from the list (Ctrl+H)</translation>
    </message>
    <message>
        <source>服务状态</source>
        <translation>Engine Info</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>把链接或种子文件拖到这里，或者复制链接后在列表里按 Ctrl+V</source>
        <translation>Drop a link or a torrent file here, or copy a link and press Ctrl+V in the list</translation>
    </message>
    <message>
        <source>点左下角的“下载新资源”，输入链接或选择种子文件</source>
        <translation>Click “Add…” at the bottom left to enter links or pick a torrent file</translation>
    </message>
    <message>
        <source>装上浏览器扩展后，浏览器里的下载会自动交给 Velmo2（见帮助）</source>
        <translation>With the browser extension installed, your browser hands its downloads to Velmo2 (see Help)</translation>
    </message>
    <message>
        <source>还没有下载。可以这样开始：</source>
        <translation>No downloads yet. To start:</translation>
    </message>
    <message>
        <source>Velmo2 正在停止服务…</source>
        <translation>Velmo2 - stopping the engine…</translation>
    </message>
    <message>
        <source>Velmo2 仍在运行</source>
        <translation>Velmo2 is still running</translation>
    </message>
    <message>
        <source>窗口收进了托盘，下载照常进行。点托盘图标可以打开窗口，托盘菜单里可以退出。</source>
        <translation>The window is in the tray and your downloads go on. Click the tray icon to open the window; quit from the tray menu.</translation>
    </message>
    <message>
        <source>下载服务正在停止…</source>
        <translation>Stopping the engine…</translation>
    </message>
    <message>
        <source>Velmo2 暂时无法读取下载列表</source>
        <translation>Velmo2 - cannot read the download list right now</translation>
    </message>
    <message>
        <source>Velmo2 远程服务拒绝了密钥 </source>
        <translation>Velmo2 - the remote engine refused the secret </translation>
    </message>
    <message>
        <source>Velmo2 服务没有响应</source>
        <translation>Velmo2 - the engine is not responding</translation>
    </message>
    <message>
        <source>退出时停止下载服务</source>
        <translation>Stop the Engine on Quit</translation>
    </message>
    <message>
        <source>关闭窗口时留在托盘</source>
        <translation>Keep in Tray When Closed</translation>
    </message>
    <message numerus="yes">
        <source>停止服务会停下正在进行和排队中的 %n 个下载，再次启动服务后它们会继续。
确定要停止服务吗？</source>
        <translation>
            <numerusform>Stopping the engine stops %n running or queued download; it goes on when the engine starts again.
Stop the engine?</numerusform>
            <numerusform>Stopping the engine stops %n running or queued downloads; they go on when the engine starts again.
Stop the engine?</numerusform>
        </translation>
    </message>
    <message>
        <source>现在没有正在进行的下载。
确定要停止服务吗？</source>
        <translation>No downloads are running.
Stop the engine?</translation>
    </message>
</context>
<context>
    <name>TrackerDialog</name>
    <message>
        <source>Tracker 订阅</source>
        <translation>Tracker Lists</translation>
    </message>
    <message>
        <source>Tracker 列表的地址，每行一个（仅限 http 和 https）。启动时和每天获取一次，其中的 Tracker 会加入所有种子下载。</source>
        <translation>Addresses of tracker lists, one per line (http and https only). They are fetched at start and once a day, and their trackers are added to every torrent download.</translation>
    </message>
    <message>
        <source>Tracker 列表地址</source>
        <translation>Tracker list addresses</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>立即更新</source>
        <translation>Update Now</translation>
    </message>
    <message>
        <source>正在获取…</source>
        <translation>Fetching…</translation>
    </message>
    <message numerus="yes">
        <source>正在使用 %n 个 Tracker</source>
        <translation>
            <numerusform>Using %n tracker</numerusform>
            <numerusform>Using %n trackers</numerusform>
        </translation>
    </message>
    <message>
        <source>尚未获取任何 Tracker 列表。</source>
        <translation>No tracker list has been fetched yet.</translation>
    </message>
    <message>
        <source>上次成功获取：%1</source>
        <translation>Last fetched: %1</translation>
    </message>
</context>
<context>
    <name>TrackerSubscription</name>
    <message>
        <source>地址无效（只支持 http 和 https）</source>
        <translation>Invalid address (http and https only)</translation>
    </message>
    <message>
        <source>无法初始化网络连接</source>
        <translation>Could not set up a network connection</translation>
    </message>
    <message>
        <source>服务器返回 HTTP %1</source>
        <translation>The server answered HTTP %1</translation>
    </message>
    <message>
        <source>列表无法保存：%1。</source>
        <translation>The list could not be saved: %1. </translation>
    </message>
    <message numerus="yes">
        <source>已获取 %n 个 Tracker</source>
        <translation>
            <numerusform>Fetched %n tracker</numerusform>
            <numerusform>Fetched %n trackers</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>（忽略了 %n 个无效或超出上限的条目）</source>
        <translation>
            <numerusform> (%n entry that was invalid or over the limit was ignored)</numerusform>
            <numerusform> (%n entries that were invalid or over the limit were ignored)</numerusform>
        </translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>，但下载服务暂时无法接收：%1。</source>
        <translation>, but the download service cannot take them now: %1.</translation>
    </message>
    <message>
        <source>程序正在退出，已停止获取</source>
        <translation>The program is closing; the fetch was stopped</translation>
    </message>
    <message>
        <source>这个地址无法订阅（仅限 http 和 https）：%1</source>
        <translation>This address cannot be subscribed to (http and https only): %1</translation>
    </message>
    <message numerus="yes">
        <source>最多只能订阅 %n 个列表。</source>
        <translation>
            <numerusform>You can subscribe to at most %n list.</numerusform>
            <numerusform>You can subscribe to at most %n lists.</numerusform>
        </translation>
    </message>
    <message>
        <source>订阅地址无法保存到设置文件。</source>
        <translation>The subscription addresses could not be saved to the settings file.</translation>
    </message>
    <message numerus="yes">
        <source>超出上限的 %n 个订阅没有获取。</source>
        <translation>
            <numerusform> %n subscription over the limit was not fetched.</numerusform>
            <numerusform> %n subscriptions over the limit were not fetched.</numerusform>
        </translation>
    </message>
    <message>
        <source>列表无法删除：%1。</source>
        <translation>The list could not be deleted: %1.</translation>
    </message>
    <message>
        <source>没有订阅任何 Tracker 列表，下载不再加入订阅的 Tracker。</source>
        <translation>No tracker list is subscribed; downloads no longer get subscribed trackers.</translation>
    </message>
    <message>
        <source>没有订阅任何 Tracker 列表，但下载服务暂时无法移除原有的 Tracker：%1。</source>
        <translation>No tracker list is subscribed, but the download service cannot remove the previous trackers now: %1.</translation>
    </message>
    <message>
        <source>Tracker 列表未能更新：%1</source>
        <translation>The tracker list could not be updated: %1</translation>
    </message>
    <message>
        <source>Tracker 列表未能更新：未知错误</source>
        <translation>The tracker list could not be updated: unknown error</translation>
    </message>
    <message>
        <source>无法开始获取 Tracker 列表：%1</source>
        <translation>Cannot start fetching the tracker list: %1</translation>
    </message>
    <message>
        <source>列表太大（超过 %1 KiB）</source>
        <translation>The list is too large (over %1 KiB)</translation>
    </message>
    <message>
        <source>列表中没有可用的 Tracker</source>
        <translation>the list holds no usable tracker</translation>
    </message>
    <message>
        <source>获取失败：%1。</source>
        <translation>Fetch failed: %1. </translation>
    </message>
    <message numerus="yes">
        <source>失败的列表沿用各自上次成功获取的内容（%n 个）。</source>
        <translation>
            <numerusform>The failed lists go on with their last good copies (%n tracker). </numerusform>
            <numerusform>The failed lists go on with their last good copies (%n trackers). </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>其中 %n 个列表此前从未成功获取。</source>
        <translation>
            <numerusform>%n of them has never been fetched. </numerusform>
            <numerusform>%n of them have never been fetched. </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>共使用 %n 个 Tracker。</source>
        <translation>
            <numerusform>Using %n tracker in all.</numerusform>
            <numerusform>Using %n trackers in all.</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可用的 Tracker。</source>
        <translation>No tracker is usable.</translation>
    </message>
    <message numerus="yes">
        <source>这 %n 个 Tracker 暂时无法交给下载服务：%1。</source>
        <translation>
            <numerusform>The %n tracker cannot be given to the download service now: %1.</numerusform>
            <numerusform>The %n trackers cannot be given to the download service now: %1.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>显示主窗口</source>
        <translation>Show Window</translation>
    </message>
    <message>
        <source>全部暂停</source>
        <translation>Pause All</translation>
    </message>
    <message>
        <source>全部开始</source>
        <translation>Resume All</translation>
    </message>
    <message>
        <source>限速</source>
        <translation>Limit Speed</translation>
    </message>
    <message>
        <source>全部完成后…</source>
        <translation>When All Are Done…</translation>
    </message>
    <message>
        <source>关闭窗口时留在托盘</source>
        <translation>Stay in the Tray When Closed</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Velmo2
下载服务未运行</source>
        <translation>Velmo2
The download service is not running</translation>
    </message>
    <message numerus="yes">
        <source>Velmo2
下载 %1  上传 %2
%n 个下载进行中</source>
        <translation>
            <numerusform>Velmo2
Down %1  Up %2
%n download active</numerusform>
            <numerusform>Velmo2
Down %1  Up %2
%n downloads active</numerusform>
        </translation>
    </message>
    <message>
        <source>下载历史…</source>
        <translation>History…</translation>
    </message>
</context>
<context>
    <name>WhenDone</name>
    <message>
        <source>下载进行中</source>
        <translation>Downloads in progress</translation>
    </message>
</context>
<context>
    <name>ZirorA</name>
    <message>
        <source>选项名含有换行符等控制字符,未发送给引擎</source>
        <translation>An option name contains control characters such as a line break; it was not sent to the engine</translation>
    </message>
    <message>
        <source>选项“%1”的值含有换行符等控制字符,未发送给引擎</source>
        <translation>The value of option &quot;%1&quot; contains control characters such as a line break; it was not sent to the engine</translation>
    </message>
    <message>
        <source>链接含有换行符等控制字符,未发送给引擎</source>
        <translation>A link contains control characters such as a line break; it was not sent to the engine</translation>
    </message>
</context>
<context>
    <name>tRunExec</name>
    <message>
        <source>引擎无法启动: </source>
        <translation>The engine cannot start: </translation>
    </message>
    <message>
        <source>引擎在 %1 秒内没有报错,但也未能启动服务。<byte value="xd"/></source>
        <translation>The engine reported no error within %1 seconds, but the service did not start either.<byte value="xd"/></translation>
    </message>
</context>
</TS>
