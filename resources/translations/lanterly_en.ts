<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AppDelegate</name>
    <message>
        <source>We were unable to find any devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bridge responded: Press LINK BUTTON and retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect to the Hue bridge. Is the IP address correct?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppShell</name>
    <message>
        <source>Darkness!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off in 5 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off in 30 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off in 60 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Provide Feedback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Lanterly</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConfigurationPart</name>
    <message>
        <source>Connect to Hue Bridge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP address of your HUE bridge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Manual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You need to press the LINK button on your bridge before clicking Connect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If you click the lamp in the menu bar, you should see your lights now. If not, you can try to re-connect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CONNECTED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DISCONNECTED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to connect to the Hue bridge. Is the IP address correct?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectionView</name>
    <message>
        <source>Connection troube? Click to send debug data!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit App</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thank you!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Lanterly</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContentView</name>
    <message>
        <source>LIGHTS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ROOMS</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CredentialStore</name>
    <message>
        <source>No credential store is available: the bridge key will not be remembered after Lanterly quits.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DebugView</name>
    <message>
        <source>Debug Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send Debug Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GlobalShortcuts</name>
    <message>
        <source>Global hotkeys are not available: this Wayland session offers no X11 key grabs.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global hotkeys are not available on the &quot;%1&quot; display platform.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hotkey %1 for &quot;%2&quot; has no key on this keyboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The hotkey %1 for &quot;%2&quot; is already taken by another program; it does nothing until that program lets it go.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GroupActionPicker</name>
    <message>
        <source>(No Action)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brighter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Darker</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HotkeysEverythingView</name>
    <message>
        <source>Everything</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Darker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brighter</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HotkeysIndividualView</name>
    <message>
        <source>Individual Groups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hotkey Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Small</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Large</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step Size</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LampSelectorView</name>
    <message>
        <source>Which lights do you want to control?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ListGroups</name>
    <message>
        <source>ZONES</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ROOMS</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoGroups</name>
    <message>
        <source>There aren&apos;t any rooms visible just yet.

Have you opened the settings and connected to the bridge?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NoLights</name>
    <message>
        <source>Okay, we&apos;re not able to detect any lights just yet.

Have you opened the settings and connected to the bridge?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bridge responded: Press LINK BUTTON and retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OnOffButton</name>
    <message>
        <source>ON</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OFF</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreferencesAdvancedView</name>
    <message>
        <source>Run at Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show color bars for rooms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show color bars for lights</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Scene Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Zones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>App Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Provide Feedback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Support</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PreferencesWindowController</name>
    <message>
        <source>Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lights</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hotkeys</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Forever Free</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RegularTitlebarView</name>
    <message>
        <source>Got a second?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lanterly</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShortcutRecorder</name>
    <message>
        <source>Click and press the keys of the new shortcut. Escape keeps the current one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Ctrl, Alt or Super</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record Shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press Keys</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SupportUs</name>
    <message>
        <source>Keep the Lights On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>My core goal is to keep this app free. However, some of you kind people continue to reach out, asking to donate. A nice review is free, and is always going to make my day. Thank you!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leave a Review</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WelcomeTitlebarView</name>
    <message>
        <source>Lanterly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Lanterly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit App</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Huello!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This app is very minimal. It only exists in the menu bar at the top. Click the icon to start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Let&apos;s go!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
