;redcode-94
;name    Lantern
;author  The Zun developers
; A scanner: it looks at two words at a time, half a step apart, and moves
; both on by a step after each look. Where the two differ (SNE) one of them
; holds something, most likely a part of the other program, and it bombs
; both. An empty core is alike everywhere, so it costs one look per pair.
; After one lap of the core, before it would reach its own code, it waits.
;
; One word, ptr, holds both pointers: '*' reads through its A-field and '@'
; through its B-field.

step    EQU  98
laps    EQU  (CORESIZE-(last-scan))/step-1

scan    ADD.F  incr, ptr          ; both pointers move a step on
        SNE.I  *ptr, @ptr         ; do the two words differ?
        DJN.B  scan, count        ; no: look on while laps remain
        JMZ.B  wait, count        ; the lap is done
        MOV.I  bomb, *ptr         ; they differ: bomb both
        MOV.I  bomb, @ptr
        JMP    scan
wait    JMP    wait
ptr     DAT    last-ptr, last-ptr+step/2
incr    DAT    #step, #step
count   DAT    #0, #laps
bomb    DAT    #0, #0
last
