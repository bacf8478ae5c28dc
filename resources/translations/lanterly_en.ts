<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AppShell</name>
    <message>
        <source>Darkness!</source>
        <translation>Darkness!</translation>
    </message>
    <message>
        <source>Off in 5 minutes</source>
        <translation>Off in 5 minutes</translation>
    </message>
    <message>
        <source>Off in 30 minutes</source>
        <translation>Off in 30 minutes</translation>
    </message>
    <message>
        <source>Off in 60 minutes</source>
        <translation>Off in 60 minutes</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Provide Feedback</source>
        <translation>Provide Feedback</translation>
    </message>
    <message>
        <source>Quit Lanterly</source>
        <translation>Quit Lanterly</translation>
    </message>
</context>
<context>
    <name>BridgeConnection</name>
    <message>
        <source>We were unable to find any devices</source>
        <translation>We were unable to find any devices</translation>
    </message>
    <message>
        <source>The bridge&apos;s certificate is not trusted</source>
        <translation>The bridge&apos;s certificate is not trusted</translation>
    </message>
    <message>
        <source>Bridge responded: Press LINK BUTTON and retry</source>
        <translation>Bridge responded: Press LINK BUTTON and retry</translation>
    </message>
    <message>
        <source>Unable to connect to the Hue bridge. Is the IP address correct?</source>
        <translation>Unable to connect to the Hue bridge. Is the IP address correct?</translation>
    </message>
    <message>
        <source>The keyring was not unlocked, so the stored bridge key could not be read. Click Connect to be asked again.</source>
        <translation>The keyring was not unlocked, so the stored bridge key could not be read. Click Connect to be asked again.</translation>
    </message>
</context>
<context>
    <name>BridgeLink</name>
    <message>
        <source>Unable to connect to the Hue bridge. Is the IP address correct?</source>
        <translation>Unable to connect to the Hue bridge. Is the IP address correct?</translation>
    </message>
</context>
<context>
    <name>ConfigurationPart</name>
    <message>
        <source>Connect to Hue Bridge</source>
        <translation>Connect to Hue Bridge</translation>
    </message>
    <message>
        <source>IP address of your HUE bridge</source>
        <translation>IP address of your HUE bridge</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Detect</source>
        <translation>Detect</translation>
    </message>
    <message>
        <source>Connection Status</source>
        <translation>Connection Status</translation>
    </message>
    <message>
        <source>You need to press the LINK button on your bridge before clicking Connect.</source>
        <translation>You need to press the LINK button on your bridge before clicking Connect.</translation>
    </message>
    <message>
        <source>If you click the lamp in the menu bar, you should see your lights now. If not, you can try to re-connect.</source>
        <translation>If you click the lamp in the system tray, you should see your lights now. If not, you can try to re-connect.</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>CONNECTED</source>
        <translation>CONNECTED</translation>
    </message>
    <message>
        <source>DISCONNECTED</source>
        <translation>DISCONNECTED</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>No bridge found. Enter its address manually.</source>
        <translation>No bridge found. Enter its address manually.</translation>
    </message>
    <message>
        <source>Found a bridge at %1.</source>
        <translation>Found a bridge at %1.</translation>
    </message>
    <message>
        <source>Bridge IP Address</source>
        <translation>Bridge IP Address</translation>
    </message>
    <message>
        <source>The bridge at this address presented a certificate that is not trusted. Check that the address is your bridge&apos;s, then click Connect.</source>
        <translation>The bridge at this address presented a certificate that is not trusted. Check that the address is your bridge&apos;s, then click Connect.</translation>
    </message>
</context>
<context>
    <name>ConnectionView</name>
    <message>
        <source>Connection trouble? Click to send debug data!</source>
        <translation>Connection trouble? Click to send debug data!</translation>
    </message>
    <message>
        <source>Version </source>
        <translation>Version </translation>
    </message>
    <message>
        <source>Quit App</source>
        <translation>Quit App</translation>
    </message>
    <message>
        <source>Thank you!</source>
        <translation>Thank you!</translation>
    </message>
</context>
<context>
    <name>ContentView</name>
    <message>
        <source>LIGHTS</source>
        <translation>LIGHTS</translation>
    </message>
    <message>
        <source>ROOMS</source>
        <translation>ROOMS</translation>
    </message>
</context>
<context>
    <name>CredentialStore</name>
    <message>
        <source>No credential store is available: the bridge key will not be remembered after Lanterly quits.</source>
        <translation>No credential store is available: the bridge key will not be remembered after Lanterly quits.</translation>
    </message>
    <message>
        <source>The keyring was not unlocked, so the stored bridge key could not be read. Lanterly asks again at the next connect.</source>
        <translation>The keyring was not unlocked, so the stored bridge key could not be read. Lanterly asks again at the next connect.</translation>
    </message>
    <message>
        <source>The keyring prompt was dismissed, so the bridge key was not saved. Lanterly asks again at the next connect.</source>
        <translation>The keyring prompt was dismissed, so the bridge key was not saved. Lanterly asks again at the next connect.</translation>
    </message>
</context>
<context>
    <name>DebugView</name>
    <message>
        <source>Debug Information</source>
        <translation>Debug Information</translation>
    </message>
    <message>
        <source>Send Debug Data</source>
        <translation>Send Debug Data</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Log</translation>
    </message>
</context>
<context>
    <name>GlobalShortcuts</name>
    <message>
        <source>Global hotkeys are not available on the &quot;%1&quot; display platform.</source>
        <translation>Global hotkeys are not available on the &quot;%1&quot; display platform.</translation>
    </message>
    <message>
        <source>The hotkey %1 for &quot;%2&quot; has no key on this keyboard.</source>
        <translation>The hotkey %1 for &quot;%2&quot; has no key on this keyboard.</translation>
    </message>
    <message>
        <source>The hotkey %1 for &quot;%2&quot; is already taken by another program; it does nothing until that program lets it go.</source>
        <translation>The hotkey %1 for &quot;%2&quot; is already taken by another program; it does nothing until that program lets it go.</translation>
    </message>
    <message>
        <source>The hotkey &quot;%1&quot; for &quot;%2&quot; is not a key combination; it does nothing.</source>
        <translation>The hotkey &quot;%1&quot; for &quot;%2&quot; is not a key combination; it does nothing.</translation>
    </message>
    <message>
        <source>Global hotkeys: this desktop offers no global shortcuts to applications (no desktop portal answers). Bind a key to &quot;lanterly --action NAME&quot; in the desktop&apos;s keyboard settings instead.</source>
        <translation>Global hotkeys: this desktop offers no global shortcuts to applications (no desktop portal answers). Bind a key to &quot;lanterly --action NAME&quot; in the desktop&apos;s keyboard settings instead.</translation>
    </message>
</context>
<context>
    <name>GroupActionPicker</name>
    <message>
        <source>(No Action)</source>
        <translation>(No Action)</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Brighter</source>
        <translation>Brighter</translation>
    </message>
    <message>
        <source>Darker</source>
        <translation>Darker</translation>
    </message>
</context>
<context>
    <name>GroupRow</name>
    <message>
        <source>%1 scenes</source>
        <translation>%1 scenes</translation>
    </message>
</context>
<context>
    <name>HotkeyView</name>
    <message>
        <source>Global hotkeys are not available in this session (they need X11).</source>
        <translation>Global hotkeys are not available in this session (they need X11).</translation>
    </message>
    <message>
        <source>All lights off</source>
        <translation>All lights off</translation>
    </message>
    <message>
        <source>All lights on</source>
        <translation>All lights on</translation>
    </message>
    <message>
        <source>All lights darker</source>
        <translation>All lights darker</translation>
    </message>
    <message>
        <source>All lights brighter</source>
        <translation>All lights brighter</translation>
    </message>
    <message>
        <source>Individual group %1</source>
        <translation>Individual group %1</translation>
    </message>
    <message>
        <source>Change in Desktop Settings…</source>
        <translation>Change in Desktop Settings…</translation>
    </message>
    <message>
        <source>Asking the desktop for global hotkeys…</source>
        <translation>Asking the desktop for global hotkeys…</translation>
    </message>
    <message>
        <source>The desktop keeps these hotkeys: change them in its settings.</source>
        <translation>The desktop keeps these hotkeys: change them in its settings.</translation>
    </message>
    <message>
        <source>This desktop offers no global hotkeys to applications. To use a hotkey, bind its command below to a key in the desktop&apos;s own keyboard settings (in sway a bindsym line, in GNOME a custom shortcut).</source>
        <translation>This desktop offers no global hotkeys to applications. To use a hotkey, bind its command below to a key in the desktop&apos;s own keyboard settings (in sway a bindsym line, in GNOME a custom shortcut).</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>All lights red</source>
        <translation>All lights red</translation>
    </message>
    <message>
        <source>All lights blue</source>
        <translation>All lights blue</translation>
    </message>
    <message>
        <source>All lights white</source>
        <translation>All lights white</translation>
    </message>
</context>
<context>
    <name>HotkeysEverythingView</name>
    <message>
        <source>Everything</source>
        <translation>Everything</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Darker</source>
        <translation>Darker</translation>
    </message>
    <message>
        <source>Brighter</source>
        <translation>Brighter</translation>
    </message>
</context>
<context>
    <name>HotkeysIndividualView</name>
    <message>
        <source>Individual Groups</source>
        <translation>Individual Groups</translation>
    </message>
    <message>
        <source>Hotkey Settings</source>
        <translation>Hotkey Settings</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>Step Size</source>
        <translation>Step Size</translation>
    </message>
    <message>
        <source>Group shortcut %1</source>
        <translation>Group shortcut %1</translation>
    </message>
</context>
<context>
    <name>LampSelectorView</name>
    <message>
        <source>Which lights do you want to control?</source>
        <translation>Which lights do you want to control?</translation>
    </message>
</context>
<context>
    <name>ListGroups</name>
    <message>
        <source>ZONES</source>
        <translation>ZONES</translation>
    </message>
    <message>
        <source>ROOMS</source>
        <translation>ROOMS</translation>
    </message>
</context>
<context>
    <name>NoGroups</name>
    <message>
        <source>There aren&apos;t any rooms visible just yet.

Have you opened the settings and connected to the bridge?</source>
        <translation>There aren&apos;t any rooms visible just yet.

Have you opened the settings and connected to the bridge?</translation>
    </message>
</context>
<context>
    <name>NoLights</name>
    <message>
        <source>Okay, we&apos;re not able to detect any lights just yet.

Have you opened the settings and connected to the bridge?</source>
        <translation>Okay, we&apos;re not able to detect any lights just yet.

Have you opened the settings and connected to the bridge?</translation>
    </message>
    <message>
        <source>Bridge responded: Press LINK BUTTON and retry</source>
        <translation>Bridge responded: Press LINK BUTTON and retry</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
</context>
<context>
    <name>OnOffButton</name>
    <message>
        <source>ON</source>
        <translation>ON</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
</context>
<context>
    <name>PanelScrollArea</name>
    <message>
        <source>Scroll</source>
        <translation>Scroll</translation>
    </message>
</context>
<context>
    <name>PreferencesAdvancedView</name>
    <message>
        <source>Run at Start</source>
        <translation>Run at Start</translation>
    </message>
    <message>
        <source>Show color bars for rooms</source>
        <translation>Show color bars for rooms</translation>
    </message>
    <message>
        <source>Show color bars for lights</source>
        <translation>Show color bars for lights</translation>
    </message>
    <message>
        <source>Show Scene Panel</source>
        <translation>Show Scene Panel</translation>
    </message>
    <message>
        <source>Show Zones</source>
        <translation>Show Zones</translation>
    </message>
    <message>
        <source>App Icon</source>
        <translation>App Icon</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Provide Feedback</source>
        <translation>Provide Feedback</translation>
    </message>
    <message>
        <source>Get Support</source>
        <translation>Get Support</translation>
    </message>
    <message>
        <source>Tray icon %1</source>
        <translation>Tray icon %1</translation>
    </message>
</context>
<context>
    <name>PreferencesWindowController</name>
    <message>
        <source>Connection</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>Lights</source>
        <translation>Lights</translation>
    </message>
    <message>
        <source>Hotkeys</source>
        <translation>Hotkeys</translation>
    </message>
    <message>
        <source>Forever Free</source>
        <translation>Forever Free</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>The debug report could not be written (the diagnostic script needs Ruby).</source>
        <translation>The debug report could not be written (the diagnostic script needs Ruby).</translation>
    </message>
    <message>
        <source>Debug report written to %1</source>
        <translation>Debug report written to %1</translation>
    </message>
</context>
<context>
    <name>QuitConfirmation</name>
    <message>
        <source>Lanterly</source>
        <translation>Lanterly</translation>
    </message>
    <message>
        <source>Quit Lanterly</source>
        <translation>Quit Lanterly</translation>
    </message>
    <message>
        <source>Quit App</source>
        <translation>Quit App</translation>
    </message>
</context>
<context>
    <name>RegularTitlebarView</name>
    <message>
        <source>Got a second?</source>
        <translation>Got a second?</translation>
    </message>
    <message>
        <source>Lanterly</source>
        <translation>Lanterly</translation>
    </message>
    <message>
        <source>Leave a Review</source>
        <translation>Leave a Review</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>RowControls</name>
    <message>
        <source>%1 switch</source>
        <translation>%1 switch</translation>
    </message>
    <message>
        <source>%1 brightness</source>
        <translation>%1 brightness</translation>
    </message>
    <message>
        <source>%1 colour</source>
        <translation>%1 colour</translation>
    </message>
    <message>
        <source>%1 colour temperature</source>
        <translation>%1 colour temperature</translation>
    </message>
</context>
<context>
    <name>ShortcutRecorder</name>
    <message>
        <source>Click and press the keys of the new shortcut. Escape keeps the current one.</source>
        <translation>Click and press the keys of the new shortcut. Escape keeps the current one.</translation>
    </message>
    <message>
        <source>Add Ctrl, Alt or Super</source>
        <translation>Add Ctrl, Alt or Super</translation>
    </message>
    <message>
        <source>Record Shortcut</source>
        <translation>Record Shortcut</translation>
    </message>
    <message>
        <source>%1 is already used by “%2”.</source>
        <translation>%1 is already used by “%2”.</translation>
    </message>
    <message>
        <source>Clear Shortcut</source>
        <translation>Clear Shortcut</translation>
    </message>
    <message>
        <source>Recording…</source>
        <translation>Recording…</translation>
    </message>
</context>
<context>
    <name>SupportUs</name>
    <message>
        <source>Keep the Lights On</source>
        <translation>Keep the Lights On</translation>
    </message>
    <message>
        <source>My core goal is to keep this app free. However, some of you kind people continue to reach out, asking to donate. A nice review is free, and is always going to make my day. Thank you!</source>
        <translation>My core goal is to keep this app free. However, some of you kind people continue to reach out, asking to donate. A nice review is free, and is always going to make my day. Thank you!</translation>
    </message>
    <message>
        <source>Leave a Review</source>
        <translation>Leave a Review</translation>
    </message>
</context>
<context>
    <name>WelcomeTitlebarView</name>
    <message>
        <source>Lanterly</source>
        <translation>Lanterly</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Quit App</source>
        <translation>Quit App</translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Huello!</source>
        <translation>Huello!</translation>
    </message>
    <message>
        <source>This app is very minimal. It only exists in the menu bar at the top. Click the icon to start.</source>
        <translation>This app is very minimal. It only exists as an icon in the system tray of your panel. Click the icon to start.</translation>
    </message>
    <message>
        <source>Let&apos;s go!</source>
        <translation>Let&apos;s go!</translation>
    </message>
    <message>
        <source>Welcome to Lanterly</source>
        <translation>Welcome to Lanterly</translation>
    </message>
    <message>
        <source>No system tray is available, so Lanterly&apos;s icon cannot be shown yet; it appears as soon as the desktop offers a tray. On GNOME, install and turn on the AppIndicator extension (gnome-shell-extension-appindicator). Until then, start Lanterly again to open its panel.</source>
        <translation>No system tray is available, so Lanterly&apos;s icon cannot be shown yet; it appears as soon as the desktop offers a tray. On GNOME, install and turn on the AppIndicator extension (gnome-shell-extension-appindicator). Until then, start Lanterly again to open its panel.</translation>
    </message>
</context>
</TS>
