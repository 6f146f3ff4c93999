# Non-ASCII text before nodes on one line: columns count UTF-8 bytes.
café = "é"; naïve = "日本語"; 变量 = café + naïve
ε = [ε2 for ε2 in "αβγ" if ε2 != "β"]; ℌ = 1
print("🐍🐍", café, f"{naïve}→{变量}")
